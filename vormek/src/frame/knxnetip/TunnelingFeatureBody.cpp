/*
 * Builds and reads tunnelling feature bodies. Every feature field is placed after the connection
 * header by its length byte, which is read afresh on each access. A received header longer than 4
 * bytes therefore shifts the feature fields with it.
 */
#include "frame/knxnetip/TunnelingFeatureBody.h"

#include "frame/knxnetip/Structure.h"

namespace vormek::frame::knxnetip {

namespace {
// Connection header plus feature id and return code, 6 bytes in all, with no value.
constexpr std::size_t DefaultSize = ConnectionHeader::Size + 2;
}

TunnelingFeatureBody::TunnelingFeatureBody() : TunnelingFeatureBody(DefaultSize) {}

TunnelingFeatureBody::TunnelingFeatureBody(std::size_t size) : AbstractProtocolFrame(size, size) {
    setByte(0, static_cast<unsigned char>(ConnectionHeader::Size));
}

TunnelingFeatureBody::TunnelingFeatureBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {}

ConnectionHeader TunnelingFeatureBody::getConnectionHeader() const {
    return viewAs<ConnectionHeader>(structureAt(*this, 0));
}

std::size_t TunnelingFeatureBody::featureOffset() const {
    return getByte(0);
}

unsigned char TunnelingFeatureBody::getFeatureId() const {
    return getByte(featureOffset());
}

void TunnelingFeatureBody::setFeatureId(unsigned char featureId) {
    setByte(featureOffset(), featureId);
}

unsigned char TunnelingFeatureBody::getReturnCode() const {
    return getByte(featureOffset() + 1);
}

std::vector<unsigned char> TunnelingFeatureBody::getFeatureValue() const {
    // With length byte 4, the id is at 4, the return code at 5, and the value runs from 6 to the
    // end.
    return getBytes(featureOffset() + 2);
}

void TunnelingFeatureBody::setFeatureValue(const std::vector<unsigned char>& value) {
    setBytes(featureOffset() + 2, value.size(), value);
}

}  // namespace vormek::frame::knxnetip
