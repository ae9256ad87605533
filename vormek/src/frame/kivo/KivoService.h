// The frames of the object-server protocol, in which a host talks to a Kivo module about its
// server items, datapoints, parameter bytes, timers and properties, for display. A KivoService is
// one frame (alone, or where the message code of a cEMI frame stands); a KivoServiceTCP is the same
// frame behind a 10-byte header in KNXnet/IP form. The telegram description names a frame by its
// sub service, tells frames apart with isWellFormed / isWellFormedTcp and lists the items of the
// data area with describeItems (KivoItems.h). The bus monitor and its filters read "sub_service",
// "start_item" and "number_of_items". Plain values over bytes that the caller keeps alive.
//
//   KivoService:     0 main service 0xF0   1 sub service   2 start item (2)   4 number of items (2)
//                    6 data area, to the end
//   KivoServiceTCP:  0 header size 6   1 version 0x20   2 service type 0xF080 (2)   4 frame size (2)
//                    6 structure length 4   7 reserved (3)   10 the KivoService, to the end
#pragma once

#include "frame/AbstractProtocolFrame.h"

#include <string>

namespace vormek::frame::kivo {

class KivoService : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 6;
    static constexpr unsigned char MainService = 0xF0;

    // BufferTooSmallException (0x7002) below 6 bytes.
    KivoService(unsigned char* data, std::size_t length, bool view);

    unsigned char getMainService() const;
    unsigned char getSubService() const;
    unsigned short getStartItem() const;
    unsigned short getNumberOfItems() const;
    // A view of the data area: every byte from offset 6, whatever the number of items says.
    Buffer getData() const;

    // Writes F0 00 into bytes 0-1.
    void init() override;
    // "main_service", "sub_service", "start_item", "number_of_items", "data".
    void toProperties(utility::PropertyCollection& target) const override;
};

class KivoServiceTCP : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 10;

    // BufferTooSmallException (0x7002) below 10 bytes.
    KivoServiceTCP(unsigned char* data, std::size_t length, bool view);

    unsigned char getHeaderSize() const;
    unsigned char getVersion() const;
    unsigned short getServiceType() const;
    unsigned short getFrameSize() const;
    // A view of the embedded frame: the bytes from offset 10.
    Buffer getData() const;

    // Writes 06 20 F0 80 into bytes 0-3 and 04 into byte 6.
    void init() override;
    // "header_size", "version", "service_type", "frame_size", "structure_length", "reserved", "data".
    void toProperties(utility::PropertyCollection& target) const override;
};

// The name of a sub service ("GetServerItem.req", ...), "Unknown Kivo Service" for other codes.
std::string getSubServiceName(unsigned char subService);

// At least 6 bytes, main service 0xF0, a known sub service and, for the services of fixed length,
// exactly that length.
bool isWellFormed(const Buffer& frame);
// Header 06 20 F0 80, a frame size within the bytes, and a well-formed frame from offset 10 to the
// end of the bytes.
bool isWellFormedTcp(const Buffer& frame);

}  // namespace vormek::frame::kivo
