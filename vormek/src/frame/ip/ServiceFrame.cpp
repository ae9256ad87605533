/*
 * Reads the header and body of a KNXnet/IP frame from its own bytes and finds the body's
 * structures by following their length bytes. The structure accessors build a fresh view through
 * getStructureAt each time. They start at the body offset taken from header byte 0, so every
 * position follows the header's stated length, not a fixed 6. isValid combines the header tests
 * with the virtual checkBody that subclasses override, and it turns any exception from these reads
 * into false.
 */
#include "frame/ip/ServiceFrame.h"

#include "utility/PropertyCollection.h"

#include <algorithm>
#include <utility>

namespace vormek::frame::ip {

namespace {

const std::string Protocol = "KNXnet/IP";

constexpr unsigned char HeaderSize = 6;
constexpr unsigned char DefaultVersion = 0x10;
constexpr std::size_t Ipv4HpaiLength = 8;
constexpr unsigned char UdpHostProtocol = 1;
constexpr unsigned char TcpHostProtocol = 2;
// The channel id and a status or reserved byte come before the HPAI of some bodies.
constexpr std::size_t ChannelBytes = 2;

}  // namespace

// The base takes a mutable pointer and a view flag, so copy is inverted: copy false makes a view
// of the caller's bytes, and copy true makes an owned copy.
ServiceFrame::ServiceFrame(const unsigned char* data, std::size_t length, bool copy)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, !copy) {}

void ServiceFrame::setProtocolVersions(const std::vector<unsigned char>& versions) {
    // The guard skips assigning the list to itself.
    if (&versions != &versions_)
        versions_ = versions;
}

bool ServiceFrame::isValid() const {
    try {
        const IPHeader header = getHeader(false);
        if (header.getHeaderSize() != HeaderSize)
            return false;
        const unsigned char version = header.getVersion();
        // With no list, only 0x10 passes. With a list, only its members pass, so 0x10 passes only
        // when it is listed; for example, {0x10, 0x20} accepts 0x20.
        const bool accepted = versions_.empty()
                                  ? version == DefaultVersion
                                  : std::find(versions_.begin(), versions_.end(), version) != versions_.end();
        // checkBody runs last, so a subclass test can rely on the header length, version and total
        // length having matched already.
        return accepted && header.getTotalLength() == getSize() && checkBody();
    } catch (...) {
        return false;
    }
}

bool ServiceFrame::checkBody() const {
    return true;
}

void ServiceFrame::toProperties(utility::PropertyCollection& target) const {
    // The base keys come first, then describeName adds the protocol and the name "ServiceFrame",
    // which each subclass's description replaces.
    Buffer::toProperties(target);
    describeName(target, Protocol, "ServiceFrame");
    describeSubFrame(target, "header", [this](utility::PropertyCollection& header) {
        getHeader(false).toProperties(header);
    });
}

IPHeader ServiceFrame::getHeader(bool copy) const {
    return getStructureAt<IPHeader>(0, copy);
}

ConnectionHeader ServiceFrame::getConnectionHeader(bool copy) const {
    return getStructureAt<ConnectionHeader>(getBodyOffset(), copy);
}

HPAI ServiceFrame::getFirstHpai(bool copy) const {
    return getStructureAt<HPAI>(getBodyOffset(), copy);
}

HPAI ServiceFrame::getSecondHpai(bool copy) const {
    const std::size_t body = getBodyOffset();
    // The second HPAI starts where the first ends: a body at 6 and a first length of 8 give offset
    // 14.
    return getStructureAt<HPAI>(body + getByte(body), copy);
}

HPAI ServiceFrame::getHpaiAfterChannel(bool copy) const {
    return getStructureAt<HPAI>(getBodyOffset() + ChannelBytes, copy);
}

Buffer ServiceFrame::getData(bool copy) const {
    const std::size_t body = getBodyOffset();
    const std::size_t offset = body + getByte(body);
    // An empty buffer is returned when the first structure reaches the frame's end, as in a
    // request without bytes behind its connection header.
    if (offset >= getSize())
        return Buffer();
    const Buffer data = getSubBuffer(offset);
    // The copy is rebuilt from the bytes, so it no longer reads this frame's buffer.
    return copy ? Buffer(data.getBytes()) : data;
}

std::size_t ServiceFrame::getThirdStructureOffset() const {
    const std::size_t body = getBodyOffset();
    const std::size_t second = body + getByte(body);
    // For a connect request with two 8-byte HPAIs: 6 + 8 + 8 = 22.
    return second + getByte(second);
}

std::size_t ServiceFrame::getOffsetAfterChannelHpai() const {
    const std::size_t hpai = getBodyOffset() + ChannelBytes;
    // The HPAI starts at 6 + 2 = 8, so a length of 8 gives 16.
    return hpai + getByte(hpai);
}

std::size_t ServiceFrame::getBodyOffset() const {
    return getHeader(false).getHeaderSize();
}

unsigned short ServiceFrame::getServiceType() const {
    return getHeader(false).getServiceType();
}

void structureToProperties(utility::PropertyCollection& target, const std::string& key, const Buffer& structure) {
    utility::PropertyCollection described;
    structure.toProperties(described);
    // The argument false keeps keys the target already holds.
    target.merge("", key, std::move(described), false);
}

bool isHpaiValid(const HPAI& hpai) {
    const unsigned char protocol = hpai.getHostProtocolCode();
    // Either host protocol passes, but only with the 8-byte length.
    return (protocol == UdpHostProtocol || protocol == TcpHostProtocol) && hpai.getSize() == Ipv4HpaiLength;
}

}  // namespace vormek::frame::ip
