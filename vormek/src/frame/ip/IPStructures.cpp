/*
 * Describes and initialises the IP structures by listing each structure's fields as a key, an
 * offset and a width, and reading them in turn through one guarded reader. Byte and word fields
 * sit at fixed offsets. A trailing data field runs to the length stated in byte 0, so it follows
 * the structure's own length byte rather than the view's size. Each init runs the base init, takes
 * ownership of its bytes and writes the length byte (and for the header the version), leaving the
 * other fields to the caller.
 */
#include "frame/ip/IPStructures.h"

#include "frame/FrameException.h"
#include "frame/OwnBytes.h"

#include <initializer_list>

namespace vormek::frame::ip {

namespace {

// The frame.protocol value of every description here.
const std::string Protocol = "ip";

// Byte is one byte, Word a big-endian 16-bit value, Rest the bytes up to the stated structure
// length.
enum class Width { Byte, Word, Rest };

// One field of a structure. A Rest field holds the bytes from its offset up to the structure
// length that byte 0 states (not the view's size).
struct Field {
    const char* key;
    std::size_t offset;
    Width width;
};

Poco::Dynamic::Var readField(const AbstractProtocolFrame& structure, const Field& field) {
    switch (field.width) {
    case Width::Byte:
        return structure.getByte(field.offset);
    case Width::Word:
        return structure.getUInt16(field.offset);
    case Width::Rest:
    // Any other width is read as Rest.
    default: {
        // Byte 0 stating 8 with a Rest field at offset 2 gives the six bytes 2 to 7; a view of
        // fewer than 8 bytes fails the range check and shows "---". A stated length below the
        // offset throws rather than letting stated - offset wrap.
        const std::size_t stated = structure.getByte(0);
        if (stated < field.offset)
            throw OutOfBoundsException(OutOfBoundsCode);
        return structure.getBytesValue(field.offset, stated - field.offset);
    }
    }
}

void describe(utility::PropertyCollection& target, const AbstractProtocolFrame& structure, const std::string& name,
              std::initializer_list<Field> fields) {
    // Qualified to skip virtual dispatch: the structure's own toProperties is the caller, and an
    // unqualified call would run it again without end.
    structure.Buffer::toProperties(target);
    AbstractProtocolFrame::describeName(target, Protocol, name);
    for (const Field& field : fields)
        AbstractProtocolFrame::describeField(target, field.key, [&] { return readField(structure, field); });
}

// The length byte at offset 0; IPHeader reads the same byte as header_size.
const Field StructureLength{"structure_length", 0, Width::Byte};

}  // namespace

IPHeader::IPHeader(unsigned char* data, std::size_t length, bool view) : AbstractProtocolFrame(data, length, view) {
    // Rejects fewer than minimumSize bytes with BufferTooSmallException before any getter can run.
    requireSize(minimumSize);
}

unsigned char IPHeader::getHeaderSize() const {
    return getByte(0);
}

unsigned char IPHeader::getVersion() const {
    return getByte(1);
}

// Big-endian: bytes 12 34 at offsets 2 and 3 give 0x1234.
unsigned short IPHeader::getServiceType() const {
    return getUInt16(2);
}

unsigned short IPHeader::getTotalLength() const {
    return getUInt16(4);
}

void IPHeader::init() {
    // The base init writes nothing. The header then owns its bytes and gets 6, the six bytes its
    // description reads (offsets 0 to 5), and 0x10 as version; service type and total length stay
    // as they were.
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    setByte(0, 6);
    setByte(1, 0x10);
}

void IPHeader::toProperties(utility::PropertyCollection& target) const {
    describe(target, *this, "IPHeader",
             {{"header_size", 0, Width::Byte},
              {"version", 1, Width::Byte},
              {"service_type", 2, Width::Word},
              {"total_length", 4, Width::Word}});
}

HPAI::HPAI(unsigned char* data, std::size_t length, bool view) : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

unsigned char HPAI::getHostProtocolCode() const {
    return getByte(1);
}

void HPAI::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    // Only the length byte is written, set to minimumSize; the host protocol code and data stay as
    // they were.
    setByte(0, minimumSize);
}

void HPAI::toProperties(utility::PropertyCollection& target) const {
    // data runs from offset 2 to the stated length, so an HPAI stating 2 shows an empty data
    // value.
    describe(target, *this, "HPAI",
             {StructureLength, {"host_protocol_code", 1, Width::Byte}, {"data", 2, Width::Rest}});
}

CRI::CRI(unsigned char* data, std::size_t length, bool view) : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

unsigned char CRI::getConnectionTypeCode() const {
    return getByte(1);
}

void CRI::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    setByte(0, minimumSize);
}

void CRI::toProperties(utility::PropertyCollection& target) const {
    describe(target, *this, "CRI",
             {StructureLength, {"connection_type_code", 1, Width::Byte}, {"data", 2, Width::Rest}});
}

CRD::CRD(unsigned char* data, std::size_t length, bool view) : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

// CRD has no getters; its fields are read only by its description.
void CRD::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    setByte(0, minimumSize);
}

void CRD::toProperties(utility::PropertyCollection& target) const {
    describe(target, *this, "CRD",
             {StructureLength, {"connection_type_code", 1, Width::Byte}, {"data", 2, Width::Rest}});
}

DIB::DIB(unsigned char* data, std::size_t length, bool view) : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

void DIB::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    setByte(0, minimumSize);
}

void DIB::toProperties(utility::PropertyCollection& target) const {
    // Same layout as CRI, with a description type code in byte 1.
    describe(target, *this, "DIB",
             {StructureLength, {"description_type_code", 1, Width::Byte}, {"data", 2, Width::Rest}});
}

ConnectionHeader::ConnectionHeader(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

unsigned char ConnectionHeader::getStructureLength() const {
    return getByte(0);
}

void ConnectionHeader::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    setByte(0, minimumSize);
}

void ConnectionHeader::toProperties(utility::PropertyCollection& target) const {
    // Four fixed bytes, then data from offset 4 to the stated length: a header stating 4 shows
    // empty data, and one stating 3 shows "---" for data.
    describe(target, *this, "ConnectionHeader",
             {StructureLength,
              {"communication_channel_id", 1, Width::Byte},
              {"sequence_counter", 2, Width::Byte},
              {"service_type_specific", 3, Width::Byte},
              {"data", 4, Width::Rest}});
}

TunnelingCRI::TunnelingCRI(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

// Byte 2, after the length and the connection type code.
unsigned char TunnelingCRI::getKnxLayer() const {
    return getByte(2);
}

void TunnelingCRI::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    setByte(0, minimumSize);
}

void TunnelingCRI::toProperties(utility::PropertyCollection& target) const {
    // No Rest field, so the stated length in byte 0 bounds nothing here; each byte is checked only
    // against the view's size.
    describe(target, *this, "TunnelingCRI",
             {StructureLength,
              {"connection_type_code", 1, Width::Byte},
              {"knx_layer", 2, Width::Byte},
              {"reserved", 3, Width::Byte}});
}

}  // namespace vormek::frame::ip
