/*
 * Reads, writes and describes the 64-byte KNX USB HID report. Byte 0 holds the report id, byte 1
 * packs the sequence number in its high nibble and the packet type in its low nibble, and byte 2
 * holds the data length. The three classes share these header rules through the helpers in the
 * unnamed namespace. HIDReportFrameStart adds the transfer header fields before its body, while
 * HIDReportFramePartial has only the body after the report header. Each view constructor rejects
 * fewer than 64 bytes, and toProperties describes the header, then the class's fields, then the
 * body to the report's end.
 */
#include "frame/usb/HIDReportFrame.h"

#include "utility/PropertyCollection.h"

namespace vormek::frame::usb {

namespace {

// The report header, shared by the three report classes.

unsigned char sequenceNumber(const Buffer& report) {
    // High nibble of byte 1: 0x25 gives sequence number 2.
    return static_cast<unsigned char>(report.getByte(1) >> 4);
}

unsigned char packetType(const Buffer& report) {
    // Low nibble of byte 1: 0x25 gives packet type 5.
    return static_cast<unsigned char>(report.getByte(1) & 0x0F);
}

void setSequenceNumber(Buffer& report, unsigned char number) {
    // Clearing the nibble before setting it keeps the packet type; the number is masked to 4 bits,
    // so 0x13 with number 0x12 becomes 0x23.
    report.clearBits(1, 0xF0);
    report.setBits(1, static_cast<unsigned char>((number & 0x0F) << 4));
}

void setPacketType(Buffer& report, unsigned char type) {
    // Same for the low nibble, keeping the sequence number: 0x23 with type 5 becomes 0x25.
    report.clearBits(1, 0x0F);
    report.setBits(1, static_cast<unsigned char>(type & 0x0F));
}

void initReport(Buffer& report) {
    // Only the report id is written; everything else stays as the base init leaves it.
    report.setByte(0, ReportId);
}

void describeReportHeader(const Buffer& report, utility::PropertyCollection& properties, const std::string& name) {
    // A qualified call: a virtual report.toProperties would reach the caller's own override and
    // recurse, since every toProperties here starts with this helper.
    report.Buffer::toProperties(properties);
    AbstractProtocolFrame::describeName(properties, ProtocolName, name);
    AbstractProtocolFrame::describeField(properties, "report_id", [&] { return report.getByte(0); });
    AbstractProtocolFrame::describeField(properties, "sequence_number", [&] { return sequenceNumber(report); });
    AbstractProtocolFrame::describeField(properties, "packet_type", [&] { return packetType(report); });
    AbstractProtocolFrame::describeField(properties, "data_length", [&] { return report.getByte(2); });
}

void describeReportBody(const Buffer& report, utility::PropertyCollection& properties, std::size_t offset) {
    // Describes to the report's end, whatever the data length byte says, so the bytes after the
    // data are shown too.
    AbstractProtocolFrame::describeField(properties, "report_body",
                                         [&] { return report.getBytes(offset, ReportSize - offset); });
}

}  // namespace

HIDReportFrame::HIDReportFrame() : AbstractProtocolFrame(ReportSize, ReportSize) {
    // Called in the constructor, so HIDReportFrame::init runs and sets the report id in the new 64
    // bytes.
    init();
}

HIDReportFrame::HIDReportFrame(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(ReportSize);
}

unsigned char HIDReportFrame::getReportId() const {
    return getByte(0);
}

unsigned char HIDReportFrame::getSequenceNumber() const {
    return sequenceNumber(*this);
}

unsigned char HIDReportFrame::getPacketType() const {
    return packetType(*this);
}

unsigned char HIDReportFrame::getDataLength() const {
    return getByte(2);
}

void HIDReportFrame::setSequenceNumber(unsigned char number) {
    usb::setSequenceNumber(*this, number);
}

void HIDReportFrame::setPacketType(unsigned char type) {
    usb::setPacketType(*this, type);
}

void HIDReportFrame::setDataLength(unsigned char length) {
    setByte(2, length);
}

void HIDReportFrame::init() {
    AbstractProtocolFrame::init();
    initReport(*this);
}

void HIDReportFrame::toProperties(utility::PropertyCollection& properties) const {
    describeReportHeader(*this, properties, "HIDReportFrame");
    describeReportBody(*this, properties, ReportHeaderSize);
}

HIDReportFrameStart::HIDReportFrameStart() : AbstractProtocolFrame(ReportSize, ReportSize) {
    init();
}

HIDReportFrameStart::HIDReportFrameStart(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(ReportSize);
}

unsigned char HIDReportFrameStart::getReportId() const {
    return getByte(0);
}

unsigned char HIDReportFrameStart::getSequenceNumber() const {
    return sequenceNumber(*this);
}

unsigned char HIDReportFrameStart::getPacketType() const {
    return packetType(*this);
}

unsigned char HIDReportFrameStart::getDataLength() const {
    return getByte(2);
}

void HIDReportFrameStart::setSequenceNumber(unsigned char number) {
    usb::setSequenceNumber(*this, number);
}

void HIDReportFrameStart::setPacketType(unsigned char type) {
    usb::setPacketType(*this, type);
}

void HIDReportFrameStart::setDataLength(unsigned char length) {
    setByte(2, length);
}

unsigned char HIDReportFrameStart::getProtocolVersion() const {
    return getByte(3);
}

void HIDReportFrameStart::setProtocolVersion(unsigned char version) {
    setByte(3, version);
}

unsigned char HIDReportFrameStart::getHeaderLength() const {
    return getByte(4);
}

void HIDReportFrameStart::setHeaderLength(unsigned char length) {
    setByte(4, length);
}

unsigned short HIDReportFrameStart::getBodyLength() const {
    // The body length spans bytes 5 and 6 as one 16-bit value.
    return getUInt16(5);
}

void HIDReportFrameStart::setBodyLength(unsigned short length) {
    setUInt16(5, length);
}

unsigned char HIDReportFrameStart::getProtocolId() const {
    return getByte(7);
}

void HIDReportFrameStart::setProtocolId(unsigned char protocolId) {
    setByte(7, protocolId);
}

unsigned char HIDReportFrameStart::getEmiId() const {
    return getByte(8);
}

void HIDReportFrameStart::setEmiId(unsigned char emiId) {
    setByte(8, emiId);
}

unsigned short HIDReportFrameStart::getManufacturerCode() const {
    return getUInt16(9);
}

void HIDReportFrameStart::setManufacturerCode(unsigned short code) {
    setUInt16(9, code);
}

Buffer HIDReportFrameStart::getBody() const {
    // A fixed-size view of the body bytes, independent of the data length byte.
    return getSubBuffer(StartBodyOffset, StartBodyCapacity);
}

void HIDReportFrameStart::init() {
    AbstractProtocolFrame::init();
    initReport(*this);
}

void HIDReportFrameStart::toProperties(utility::PropertyCollection& properties) const {
    describeReportHeader(*this, properties, "HIDReportFrameStart");
    describeField(properties, "protocol_version", [this] { return getProtocolVersion(); });
    describeField(properties, "header_length", [this] { return getHeaderLength(); });
    describeField(properties, "body_length", [this] { return getBodyLength(); });
    describeField(properties, "protocol_id", [this] { return getProtocolId(); });
    describeField(properties, "emiid", [this] { return getEmiId(); });
    describeField(properties, "manufacturer_code", [this] { return getManufacturerCode(); });
    describeReportBody(*this, properties, StartBodyOffset);
}

HIDReportFramePartial::HIDReportFramePartial(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    // HIDReportFramePartial has no owning constructor; it only views received bytes, at least 64
    // of them.
    requireSize(ReportSize);
}

Buffer HIDReportFramePartial::getBody() const {
    // A partial report's body starts right after the report header, since it has no transfer
    // header.
    return getSubBuffer(ReportHeaderSize, PartialBodyCapacity);
}

void HIDReportFramePartial::init() {
    AbstractProtocolFrame::init();
    initReport(*this);
}

void HIDReportFramePartial::toProperties(utility::PropertyCollection& properties) const {
    describeReportHeader(*this, properties, "HIDReportFramePartial");
    describeReportBody(*this, properties, ReportHeaderSize);
}

}  // namespace vormek::frame::usb
