// A whole KNXnet/IP frame as a formatter: the header, then one body. The frame keeps the header's
// service type and total length in step with its body, and tells whether a frame it has read is
// whole and of its own kind. The concrete frames are in knx/KnxNetIpFrames.h.
#pragma once

#include "knx/Formatter.h"
#include "knx/KnxNetIpBody.h"
#include "knx/KnxNetIpHeader.h"

#include <optional>

namespace vormek::knx {

class KnxNetIpFrame : public Formatter
{
public:
    KnxNetIpFrame();

    // Header service type := the body's; total length := header length + body size.
    void setDefaults() override;
    // Header and body are valid; the header's service type is the body's, unless the body accepts
    // any; and the total length agrees with header plus body and, for a frame that was read, with
    // the number of bytes it was read from (a UDP datagram holds exactly one frame).
    bool isValid() const override;
    // Recomputes the total length from the body's current size (a cEMI frame or CRD may have grown).
    void beforeWrite() override;
    // Reads the header from the first 6 bytes and the body from the rest, whatever the total
    // length says, and remembers how many bytes there were.
    int read(const Buffer& view) override;

    KnxNetIpHeader& getHeader() { return _header; }
    const KnxNetIpHeader& getHeader() const { return _header; }
    KnxNetIpBody& getBody() { return *_body; }
    const KnxNetIpBody& getBody() const { return *_body; }

protected:
    // Registers the derived frame's body behind the header and sets the header from it.
    void attachBody(KnxNetIpBody& body);

private:
    KnxNetIpHeader _header;
    KnxNetIpBody* _body = nullptr;
    std::optional<unsigned int> _readLength;
};

// A frame holding a body of the given class as a member.
template <typename Body>
class KnxNetIpFrameWith : public KnxNetIpFrame
{
public:
    KnxNetIpFrameWith() { attachBody(_body); }

    Body& getBody() { return _body; }
    const Body& getBody() const { return _body; }

private:
    Body _body;
};

}  // namespace vormek::knx
