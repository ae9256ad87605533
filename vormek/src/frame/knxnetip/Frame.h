// A whole KNXnet/IP datagram: the 6-byte header followed by the body of its service type. The
// KNXnet/IP ports build the datagrams they send with it (service type and body) and read received
// datagrams through it: isValid first, then the service type, then the body as a view, typed by
// createBody or by a body class of their choice. Header and body views share the frame's bytes,
// so the frame must outlive them.
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knxnetip/Constants.h"
#include "frame/knxnetip/KnxNetIpHeader.h"

#include <memory>
#include <vector>

namespace vormek::frame::knxnetip {

class KnxNetIpFrame : public AbstractProtocolFrame {
public:
    // Capacity that a frame built for sending holds beyond its header and body.
    static constexpr std::size_t SpareCapacity = 500;

    // An empty frame; received bytes are loaded with assign.
    KnxNetIpFrame() = default;
    // An owning copy of a received datagram; nothing is checked.
    explicit KnxNetIpFrame(const std::vector<unsigned char>& datagram);
    // A datagram of the service type with the body bytes after a fresh header.
    KnxNetIpFrame(unsigned short serviceType, const std::vector<unsigned char>& body);
    // A datagram of the service type with the body frame's bytes after a fresh header.
    KnxNetIpFrame(unsigned short serviceType, const Buffer& body);

    // A view of the header by its length byte. OutOfBoundsException for an empty frame or a
    // header length beyond the bytes, BufferTooSmallException for a header length below 6.
    KnxNetIpHeader getHeader() const;
    unsigned short getServiceType() const;
    // A view of the bytes after the header. OutOfBoundsException for an empty frame, a header
    // length beyond the bytes, or a total length that disagrees with the bytes present.
    AbstractProtocolFrame getBody() const;
    // Writes the body after the header, cutting or growing the frame to fit, and sets the total
    // length. OutOfBoundsException when header and body exceed the 16-bit total length.
    void setBody(const Buffer& body);

    // Header length 6 and equal to the header's size, protocol version 1.x, total length equal to
    // the frame's size. Throws as getHeader.
    bool isValid() const override;
    // Rewrites the header's constants and cuts the body off.
    void init() override;
    // The body object of the frame's service type, viewing the frame's bytes (see Frame.cpp for
    // the table); a plain frame, after a warning, for other service types. Throws as getBody and
    // getServiceType, and BufferTooSmallException when the body is shorter than its class needs.
    std::shared_ptr<AbstractProtocolFrame> createBody() const;
    // The bytes, then "header.*" and "body.*" ("---" for a part that cannot be read).
    void toProperties(utility::PropertyCollection& properties) const override;

private:
    void build(unsigned short serviceType, const Buffer& body);
};

}  // namespace vormek::frame::knxnetip
