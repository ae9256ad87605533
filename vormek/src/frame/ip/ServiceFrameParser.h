// Makes the frame class of a KNXnet/IP frame's service type (ServiceFrames.h) after checking its
// header, for the telegram description: a telegram of protocol "KNXnet/IP" is described through the
// parser's frame; object-server frames in KNXnet/IP framing are parsed with the versions 0x10 and
// 0x20 accepted. A plain value used by one thread at a time; frames made without copying read the
// caller's bytes, which must outlive them.
#pragma once

#include "frame/ip/ServiceFrame.h"

#include <vector>

namespace vormek::frame::ip {

class ServiceFrameParser {
public:
    // No frame; only version 0x10 accepted.
    ServiceFrameParser();
    // Parses at once, accepting only version 0x10; throws as createFrame.
    ServiceFrameParser(const unsigned char* data, std::size_t length, bool copy);

    // The accepted protocol versions for the next parse; empty accepts only 0x10.
    void setProtocolVersions(const std::vector<unsigned char>& versions);
    // Replaces the held frame by a new one; when createFrame throws, the previous frame stays.
    void parse(const unsigned char* data, std::size_t length, bool copy);
    // The held frame; Poco::IllegalStateException when nothing has been parsed.
    ServiceFrame& getFrame() const;
    // The frame of the bytes' service type, or a plain ServiceFrame for a service type without a
    // class. Only the header is tested: Poco::Exception "Invalid frame type, unable to create a
    // ServiceFrame" (code 0) when it is not a valid header of an accepted version.
    ServiceFrame::Ptr createFrame(const unsigned char* data, std::size_t length, bool copy) const;

private:
    std::vector<unsigned char> versions_;
    ServiceFrame::Ptr frame_;
};

}  // namespace vormek::frame::ip
