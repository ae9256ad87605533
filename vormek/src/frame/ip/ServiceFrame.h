// Whole KNXnet/IP frames as the display family reads them: ServiceFrame is a frame of any service
// type (header and body), the base of one class per core, device-management and tunnelling service
// (ServiceFrames.h); ServiceFrameParser (ServiceFrameParser.h) makes the class of a frame's service
// type. A frame checks itself (isValid: the header, then its class's body test checkBody) and
// describes itself with its structures (IPStructures.h) nested under one key each. The body is read
// as a run of structures that each state their own length in their first byte; the structure views
// are built over the frame's bytes on demand and never kept. Nothing builds or sends frames with
// these classes: the ports use the wire family in frame/knxnetip. One thread at a time; a frame
// made without copying reads the caller's bytes, which must outlive it.
//
//   0 header length B (6)   1 protocol version   2 service type (2)   4 total length (2)   B body
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameView.h"
#include "frame/ip/IPStructures.h"

#include <memory>
#include <string>
#include <vector>

namespace vormek::frame::ip {

class ServiceFrame : public AbstractProtocolFrame {
public:
    using Ptr = std::shared_ptr<ServiceFrame>;

    // copy false: a view of the caller's bytes; true: an owned copy. No length check.
    ServiceFrame(const unsigned char* data, std::size_t length, bool copy);

    // The accepted protocol versions; an empty list accepts only 0x10.
    void setProtocolVersions(const std::vector<unsigned char>& versions);

    // Header length 6, an accepted version, a total length equal to the size, and checkBody; every
    // failure, an exception included, gives false.
    bool isValid() const override;
    // The body test of the frame's service type; the base accepts every body.
    virtual bool checkBody() const;
    // "frame.data", "frame.size", "frame.protocol" "KNXnet/IP", "frame.name" "ServiceFrame", and
    // the header under "header" ("---" when it cannot be read).
    void toProperties(utility::PropertyCollection& target) const override;

    // The structures, each a view (copy false) or an owned copy (copy true), cut to the length its
    // first byte states. BufferTooSmallException (0x7002) for a header length below 6 or a structure
    // shorter than its class allows; OutOfBoundsException (0x7001) for a length past the end.
    IPHeader getHeader(bool copy) const;
    ConnectionHeader getConnectionHeader(bool copy) const;
    HPAI getFirstHpai(bool copy) const;
    HPAI getSecondHpai(bool copy) const;
    // The HPAI behind the channel id and the status or reserved byte.
    HPAI getHpaiAfterChannel(bool copy) const;
    // The bytes behind the body's first structure (the cEMI frame of a request), empty when none.
    Buffer getData(bool copy) const;
    // The structure of the class at offset, with the length its first byte states.
    template <class Structure>
    Structure getStructureAt(std::size_t offset, bool copy) const {
        const Buffer range = getSubBuffer(offset, getByte(offset));
        return copy ? copyAs<Structure>(range) : viewAs<Structure>(range);
    }

    // The offset behind the body's first two structures.
    std::size_t getThirdStructureOffset() const;
    // The offset behind the HPAI that follows the channel id.
    std::size_t getOffsetAfterChannelHpai() const;
    // The header length B, read through getHeader.
    std::size_t getBodyOffset() const;
    unsigned short getServiceType() const;

private:
    std::vector<unsigned char> versions_;
};

// Describes the structure into a fresh collection and merges that under "<key>.", keeping keys that
// the target already holds.
void structureToProperties(utility::PropertyCollection& target, const std::string& key, const Buffer& structure);

// Host protocol code 1 (UDP) or 2 (TCP) and structure length 8.
bool isHpaiValid(const HPAI& hpai);

}  // namespace vormek::frame::ip
