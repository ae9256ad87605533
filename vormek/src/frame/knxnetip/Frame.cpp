/*
 * Builds outgoing KNXnet/IP datagrams and interprets received ones. Building sizes an owning
 * buffer for header, body and spare capacity, initialises the header in place, then writes the
 * body, which also sets the total length. Reading goes through views: the header by its length
 * byte, the body after it, and createBody picks the body class by the service type. The header
 * length and total length stored in the bytes drive every offset, so a malformed header makes the
 * readers throw instead of guessing.
 */
#include "frame/knxnetip/Frame.h"

#include "frame/FrameException.h"
#include "frame/FrameView.h"
#include "frame/knxnetip/Constants.h"
#include "frame/knxnetip/DescriptionResponseBody.h"
#include "frame/knxnetip/ExtendedSearchRequestBody.h"
#include "frame/knxnetip/ExtendedSearchResponseBody.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/PlainBodies.h"
#include "frame/knxnetip/SecureBodies.h"
#include "utility/PropertyCollection.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <limits>

namespace vormek::frame::knxnetip {

namespace {

Poco::Logger& logger() {
    // Looked up once, on first use, and kept for every later call.
    static Poco::Logger& instance = Poco::Logger::get("vormek.frame.knxnetip.Frame");
    return instance;
}

template <class Body>
std::shared_ptr<AbstractProtocolFrame> makeBody(const Buffer& body) {
    // Used by every case of createBody, including the default. The resulting body object views the
    // frame's bytes.
    return std::make_shared<Body>(viewAs<Body>(body));
}

}  // namespace

KnxNetIpFrame::KnxNetIpFrame(const std::vector<unsigned char>& datagram) : AbstractProtocolFrame(datagram) {}

// With a 10-byte body, the frame is 16 bytes long and its capacity is 516.
KnxNetIpFrame::KnxNetIpFrame(unsigned short serviceType, const std::vector<unsigned char>& body)
    : AbstractProtocolFrame(body.size() + KnxNetIpHeader::Size, body.size() + KnxNetIpHeader::Size + SpareCapacity) {
    // The vector's bytes are wrapped in a Buffer view, so both constructors share one build path.
    build(serviceType, Buffer(const_cast<unsigned char*>(body.data()), body.size(), true));
}

KnxNetIpFrame::KnxNetIpFrame(unsigned short serviceType, const Buffer& body)
    : AbstractProtocolFrame(body.getSize() + KnxNetIpHeader::Size,
                            body.getCapacity() + KnxNetIpHeader::Size + SpareCapacity) {
    build(serviceType, body);
}

void KnxNetIpFrame::build(unsigned short serviceType, const Buffer& body) {
    KnxNetIpHeader header = viewAs<KnxNetIpHeader>(getSubBuffer(0, KnxNetIpHeader::Size));
    // init must come before setBody. It writes the header length 6 that setBody reads to place the
    // body, and setBody then replaces init's total length of 6.
    header.init();
    header.setServiceType(serviceType);
    setBody(body);
}

KnxNetIpHeader KnxNetIpFrame::getHeader() const {
    // The view spans byte 0's value. A header length other than 6 yields a view of that many
    // bytes, which isValid then rejects.
    return viewAs<KnxNetIpHeader>(getSubBuffer(0, getByte(0)));
}

unsigned short KnxNetIpFrame::getServiceType() const {
    return getHeader().getServiceType();
}

AbstractProtocolFrame KnxNetIpFrame::getBody() const {
    const std::size_t headerLength = getByte(0);
    // A body is only taken from a datagram whose total length matches the bytes received.
    if (getUInt16(4) != getSize())
        throw OutOfBoundsException(OutOfBoundsCode);
    // Example: header length 6, total length 16 and 16 bytes present give a 10-byte body view
    // starting at offset 6.
    return AbstractProtocolFrame(getSubBuffer(headerLength));
}

void KnxNetIpFrame::setBody(const Buffer& body) {
    const std::size_t headerLength = getByte(0);
    // Keeps the total length within 16 bits; with header length 6, the body may hold at most 65529
    // bytes.
    if (body.getSize() > std::numeric_limits<unsigned short>::max() - headerLength)
        throw OutOfBoundsException(OutOfBoundsCode);
    setBuffer(headerLength, body);
    const std::size_t totalLength = headerLength + body.getSize();
    getHeader().setTotalLength(static_cast<unsigned short>(totalLength));
    // setBuffer leaves in place the trailing bytes of a longer earlier body; cutting the size to
    // the new total drops them.
    setSize(totalLength);
}

bool KnxNetIpFrame::isValid() const {
    const KnxNetIpHeader header = getHeader();
    // Comparing the view's size with 6 checks the length byte, since the view spans that many
    // bytes. The 0xF0 mask ignores the low nibble, so any minor revision of version 1 passes.
    return header.getSize() == KnxNetIpHeader::Size && header.getHeaderLength() == header.getSize() &&
           (header.getProtocolVersion() & 0xF0) == KnxNetIpHeader::ProtocolVersion10 &&
           header.getTotalLength() == getSize();
}

void KnxNetIpFrame::init() {
    KnxNetIpHeader header = getHeader();
    header.init();
    // The header's init resets the total length to 6, so the frame shrinks to the bare header.
    setSize(header.getTotalLength());
}

std::shared_ptr<AbstractProtocolFrame> KnxNetIpFrame::createBody() const {
    // The body is read before the switch, so a total length mismatch throws even for service types
    // that have no case.
    const AbstractProtocolFrame body = getBody();
    const unsigned short serviceType = getServiceType();
    switch (serviceType) {
    case SearchRequest:
    case DescriptionRequest:
        return makeBody<Hpai>(body);
    case SearchResponse:
        return makeBody<SearchResponseBody>(body);
    case DescriptionResponse:
        return makeBody<DescriptionResponseBody>(body);
    case SearchRequestExtended:
        return makeBody<ExtendedSearchRequestBody>(body);
    case SearchResponseExtended:
        return makeBody<ExtendedSearchResponseBody>(body);
    case SecureWrapper:
        return makeBody<SecureWrapperBody>(body);
    case SessionRequest:
        return makeBody<SessionRequestBody>(body);
    case SessionResponse:
        return makeBody<SessionResponseBody>(body);
    case SessionAuthenticate:
        return makeBody<SessionAuthenticateBody>(body);
    case SessionStatus:
        return makeBody<SessionStatusBody>(body);
    case TimerNotify:
        return makeBody<TimerNotifyBody>(body);
    default:
        // ConnectRequest and the tunnelling feature service types have no case above and end here.
        // The level check skips formatting the message when warnings are not logged.
        if (logger().warning())
            logger().warning(fmt::format("Unsupported service type {}", serviceType));
        return makeBody<AbstractProtocolFrame>(body);
    }
}

void KnxNetIpFrame::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "KnxNetIpFrame");
    // Header and body are described through separate callbacks, each filling its own
    // sub-collection from a fresh view.
    describeSubFrame(properties, "header", [this](utility::PropertyCollection& header) {
        getHeader().toProperties(header);
    });
    describeSubFrame(properties, "body", [this](utility::PropertyCollection& body) {
        createBody()->toProperties(body);
    });
}

}  // namespace vormek::frame::knxnetip
