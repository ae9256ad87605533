/*
 * Reads, writes and checks frames of the Kivo object-server protocol, either alone or behind a
 * KNXnet/IP style header. KivoService and KivoServiceTCP are views with getters at fixed offsets,
 * an init that writes the constant header bytes, and a toProperties for display. A shared table
 * maps each sub service code to its name and, for requests and responses of fixed size, to their
 * exact length. getSubServiceName and isWellFormed both read this table. isWellFormedTcp checks
 * the outer header, then hands the bytes from offset 10 to isWellFormed.
 */
#include "frame/kivo/KivoService.h"

#include "frame/OwnBytes.h"

#include <map>

namespace vormek::frame::kivo {

namespace {

const std::string Protocol = "kivo";

// Offsets within a KivoService; the two-byte fields at 2 and 4 are read with getUInt16.
constexpr std::size_t MainServiceOffset = 0;
constexpr std::size_t SubServiceOffset = 1;
constexpr std::size_t StartItemOffset = 2;
constexpr std::size_t NumberOfItemsOffset = 4;
constexpr std::size_t DataOffset = 6;

// Offsets within the outer header; the embedded KivoService starts at 10, right after the three
// reserved bytes 7 to 9.
constexpr std::size_t HeaderSizeOffset = 0;
constexpr std::size_t VersionOffset = 1;
constexpr std::size_t ServiceTypeOffset = 2;
constexpr std::size_t FrameSizeOffset = 4;
constexpr std::size_t StructureLengthOffset = 6;
constexpr std::size_t ReservedOffset = 7;
constexpr std::size_t EmbeddedOffset = 10;

// The constant header values that init writes and isWellFormedTcp requires.
constexpr unsigned char TcpHeaderSize = 6;
constexpr unsigned char TcpVersion = 0x20;
constexpr unsigned short TcpServiceType = 0xF080;
constexpr unsigned char TcpStructureLength = 4;

struct SubService {
    const char* name;
    // The exact length of the frame, 0 for services of any length from 6 bytes on.
    std::size_t fixedLength;
};

// Built once, on the first call, as a function-local static holding 28 codes. A code missing from
// it gets the unknown name and makes isWellFormed fail.
const std::map<unsigned char, SubService>& subServices() {
    static const std::map<unsigned char, SubService> table{
        {0x01, {"GetServerItem.req", 6}},
        {0x02, {"SetServerItem.req", 0}},
        {0x03, {"GetDatapointDescription.req", 6}},
        {0x04, {"GetDescriptionString.req", 6}},
        {0x05, {"GetDatapointValue.req", 7}},
        {0x06, {"SetDatapointValue.req", 0}},
        {0x07, {"GetParameterByte.req", 6}},
        {0x08, {"SetParameterByte.req", 7}},
        {0x09, {"GetDatapointHistoryState.req", 6}},
        {0x0A, {"GetDatapointHistory.req", 14}},
        {0x0B, {"GetTimer.req", 6}},
        {0x0C, {"SetTimer.req", 0}},
        {0x0D, {"GetProperty.req", 12}},
        {0x81, {"GetServerItem.res", 0}},
        {0x82, {"SetServerItem.res", 7}},
        {0x83, {"GetDatapointDescription.res", 0}},
        {0x84, {"GetDescriptionString.res", 0}},
        {0x85, {"GetDatapointValue.res", 0}},
        {0x86, {"SetDatapointValue.res", 7}},
        {0x87, {"GetParameterByte.res", 0}},
        {0x88, {"SetParameterByte.res", 7}},
        {0x89, {"GetDatapointHistoryState.res", 0}},
        {0x8A, {"GetDatapointHistory.res", 0}},
        {0x8B, {"GetTimer.res", 0}},
        {0x8C, {"SetTimer.res", 0}},
        {0x8D, {"GetProperty.res", 0}},
        {0xC1, {"DatapointValue.ind", 0}},
        {0xC2, {"ServerItem.ind", 0}},
    };
    return table;
}

}  // namespace

KivoService::KivoService(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    // Throws below 6 bytes, so every getter here stays within the buffer; the data area itself may
    // be empty.
    requireSize(minimumSize);
}

unsigned char KivoService::getMainService() const {
    return getByte(MainServiceOffset);
}

unsigned char KivoService::getSubService() const {
    return getByte(SubServiceOffset);
}

unsigned short KivoService::getStartItem() const {
    return getUInt16(StartItemOffset);
}

unsigned short KivoService::getNumberOfItems() const {
    return getUInt16(NumberOfItemsOffset);
}

Buffer KivoService::getData() const {
    return getSubBuffer(DataOffset);
}

void KivoService::init() {
    ownBytesBeforeWriting(*this);
    setByte(MainServiceOffset, MainService);
    // 0x00 is not in the table, so a frame just after init is named "Unknown Kivo Service" and
    // fails isWellFormed until a listed sub service is written.
    setByte(SubServiceOffset, 0x00);
}

void KivoService::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, Protocol, "KivoService");
    describeField(target, "main_service", [this] { return getMainService(); });
    describeField(target, "sub_service", [this] { return getSubService(); });
    describeField(target, "start_item", [this] { return getStartItem(); });
    describeField(target, "number_of_items", [this] { return getNumberOfItems(); });
    describeField(target, "data", [this] { return getBytes(DataOffset); });
}

KivoServiceTCP::KivoServiceTCP(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

unsigned char KivoServiceTCP::getHeaderSize() const {
    return getByte(HeaderSizeOffset);
}

unsigned char KivoServiceTCP::getVersion() const {
    return getByte(VersionOffset);
}

unsigned short KivoServiceTCP::getServiceType() const {
    return getUInt16(ServiceTypeOffset);
}

unsigned short KivoServiceTCP::getFrameSize() const {
    return getUInt16(FrameSizeOffset);
}

Buffer KivoServiceTCP::getData() const {
    return getSubBuffer(EmbeddedOffset);
}

void KivoServiceTCP::init() {
    ownBytesBeforeWriting(*this);
    setByte(HeaderSizeOffset, TcpHeaderSize);
    setByte(VersionOffset, TcpVersion);
    setUInt16(ServiceTypeOffset, TcpServiceType);
    // The frame size at offset 4 and the reserved bytes are left as they were.
    setByte(StructureLengthOffset, TcpStructureLength);
}

void KivoServiceTCP::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, Protocol, "KivoServiceTCP");
    describeField(target, "header_size", [this] { return getHeaderSize(); });
    describeField(target, "version", [this] { return getVersion(); });
    describeField(target, "service_type", [this] { return getServiceType(); });
    describeField(target, "frame_size", [this] { return getFrameSize(); });
    describeField(target, "structure_length", [this] { return getByte(StructureLengthOffset); });
    // The three reserved bytes are read as one big-endian number: 00 01 02 gives 258.
    describeField(target, "reserved", [this] {
        return (static_cast<unsigned int>(getByte(ReservedOffset)) << 16) |
               (static_cast<unsigned int>(getByte(ReservedOffset + 1)) << 8) | getByte(ReservedOffset + 2);
    });
    describeField(target, "data", [this] { return getBytes(EmbeddedOffset); });
}

std::string getSubServiceName(unsigned char subService) {
    const auto found = subServices().find(subService);
    return found == subServices().end() ? "Unknown Kivo Service" : found->second.name;
}

bool isWellFormed(const Buffer& frame) {
    const std::size_t size = frame.getSize();
    // The size is checked first, so the reads of bytes 0 and 1 stay within the buffer.
    if (size < KivoService::minimumSize || frame.getByte(MainServiceOffset) != KivoService::MainService)
        return false;
    const auto found = subServices().find(frame.getByte(SubServiceOffset));
    if (found == subServices().end())
        return false;
    // Example: a 7-byte F0 05 frame matches GetDatapointValue.req, whose fixed length is 7, and
    // passes. The same frame with 8 bytes fails. F0 02 passes at any size from 6 on.
    return found->second.fixedLength == 0 || found->second.fixedLength == size;
}

bool isWellFormedTcp(const Buffer& frame) {
    // Checked first so the view below never throws; a frame that is too short is simply not well
    // formed.
    if (frame.getSize() < KivoServiceTCP::minimumSize)
        return false;
    // A view over the caller's bytes that is only read here; the const_cast meets the
    // constructor's non-const pointer.
    const KivoServiceTCP tcp(const_cast<unsigned char*>(frame.getData()), frame.getSize(), true);
    // The frame size may be smaller than the buffer, but the embedded frame is checked from offset
    // 10 to the end of the buffer, not to the frame size. The && chain runs isWellFormed only once
    // the header matches. Example: 17 bytes with frame size 17 and a 7-byte F0 05 frame at offset
    // 10 pass.
    return tcp.getHeaderSize() == TcpHeaderSize && tcp.getVersion() == TcpVersion &&
           tcp.getServiceType() == TcpServiceType && tcp.getFrameSize() <= frame.getSize() &&
           isWellFormed(tcp.getData());
}

}  // namespace vormek::frame::kivo
