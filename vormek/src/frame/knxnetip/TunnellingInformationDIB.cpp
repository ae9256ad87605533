/*
 * Reads the tunnelling information block. TunnellingSlot views read a 4-byte slot as two
 * big-endian 16-bit fields. The DIB checks its 4-byte minimum, reads the APDU length at bytes 2-3
 * and cuts the range up to its length byte into slots.
 */
#include "frame/knxnetip/TunnellingInformationDIB.h"

#include "frame/knxnetip/Constants.h"
#include "frame/knxnetip/Structure.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

TunnellingSlot::TunnellingSlot(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(Size);
}

unsigned short TunnellingSlot::getIndividualAddress() const {
    return getUInt16(0);
}

unsigned short TunnellingSlot::getStatus() const {
    return getUInt16(2);
}

void TunnellingSlot::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "TunnellingSlot");
    describeField(properties, "individual_address", [this] { return getIndividualAddress(); });
    describeField(properties, "status", [this] { return getStatus(); });
}

TunnellingInformationDIB::TunnellingInformationDIB(unsigned char* data, std::size_t length, bool view)
    : DIB(data, length, view) {
    requireSize(MinimumSize);
}

unsigned short TunnellingInformationDIB::getMaximalApduLength() const {
    return getUInt16(2);
}

std::vector<TunnellingSlot> TunnellingInformationDIB::getTunnellingSlots() const {
    // A length byte of 12 covers bytes 4-11, two slots; 14 still gives two, with the 2-byte
    // remainder ignored.
    return entriesOf<TunnellingSlot>(getBlockRange(4), TunnellingSlot::Size);
}

void TunnellingInformationDIB::init() {
    DIB::init();
    // Length byte 4 describes a block with no slots; the type code follows in byte 1.
    setByte(0, static_cast<unsigned char>(MinimumSize));
    setByte(1, TunnellingInfo);
}

}  // namespace vormek::frame::knxnetip
