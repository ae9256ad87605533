// Description information blocks of search and description responses: a length byte, a type code
// and the block's data. DIB reads any block; the typed blocks (device information, service
// families, tunnelling information, extended device information) add the fields of their type.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knxnetip {

class DIB : public AbstractProtocolFrame {
public:
    static constexpr std::size_t MinimumSize = 2;

    // BufferTooSmallException below 2 bytes.
    DIB(unsigned char* data, std::size_t length, bool view);

    unsigned char getStructureLength() const;
    void setStructureLength(unsigned char length);
    unsigned char getDescriptionTypeCode() const;
    void setDescriptionTypeCode(unsigned char code);

    // Length byte, type code and "description_data", the block's bytes from 2 by its length byte.
    void toProperties(utility::PropertyCollection& properties) const override;
    void init() override;

protected:
    // The block's bytes from offset `from` up to its length byte. OutOfBoundsException when the
    // length byte lies beyond the bytes present or below `from`.
    Buffer getBlockRange(std::size_t from) const;
};

}  // namespace vormek::frame::knxnetip
