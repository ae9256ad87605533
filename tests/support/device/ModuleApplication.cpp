/*
 * Serves the application layer of a simulated module. serve() takes one APDU with the caller's
 * access level, decodes the APCI and dispatches to handlers for memory, the device descriptor,
 * restart, authorisation, key writes, properties addressed by object index or by object type and
 * instance, and function properties. Each handler returns an Outcome holding the answer APDU built
 * by tpdu::apdu, plus flags for a restart, a broadcast answer or the granted level; an empty
 * Outcome means no answer. Requests of the wrong length are dropped without an answer, while
 * well-formed requests that fail get a refusal answer. All state lives in the members: sparse
 * memory, properties and functions keyed by object index and PID, and objectTypes mapping each
 * object index to its type.
 */
#include "ModuleApplication.h"

#include "CemiLData.h"

#include <algorithm>
#include <stdexcept>

namespace talvo::test {

namespace {

using Bytes = ModuleApplication::Bytes;
using Property = ModuleApplication::Property;
using Outcome = ModuleApplication::Outcome;

// Application services (10-bit APCI; the short ones carry 6 data bits in the low bits).
constexpr unsigned short IndividualAddressWrite = 0x0C0;
constexpr unsigned short IndividualAddressRead = 0x100;
constexpr unsigned short IndividualAddressResponse = 0x140;
constexpr unsigned short MemoryRead = 0x200;
constexpr unsigned short MemoryResponse = 0x240;
constexpr unsigned short MemoryWrite = 0x280;
constexpr unsigned short DeviceDescriptorRead = 0x300;
constexpr unsigned short DeviceDescriptorResponse = 0x340;
constexpr unsigned short Restart = 0x380;
// These services, like the ones from 0x2C7 on, use all 10 APCI bits, and serve matches them
// without masking.
constexpr unsigned short PropertyExtValueRead = 0x1CC;
constexpr unsigned short PropertyExtValueResponse = 0x1CD;
constexpr unsigned short PropertyExtValueWriteCon = 0x1CE;
constexpr unsigned short PropertyExtValueWriteConResponse = 0x1CF;
constexpr unsigned short PropertyExtValueWriteUnCon = 0x1D0;
constexpr unsigned short PropertyExtDescriptionRead = 0x1D2;
constexpr unsigned short PropertyExtDescriptionResponse = 0x1D3;
constexpr unsigned short FunctionPropertyExtCommand = 0x1D4;
constexpr unsigned short FunctionPropertyExtStateRead = 0x1D5;
constexpr unsigned short FunctionPropertyExtStateResponse = 0x1D6;
constexpr unsigned short FunctionPropertyCommand = 0x2C7;
constexpr unsigned short FunctionPropertyStateRead = 0x2C8;
constexpr unsigned short FunctionPropertyStateResponse = 0x2C9;
constexpr unsigned short AuthorizeRequest = 0x3D1;
constexpr unsigned short AuthorizeResponse = 0x3D2;
constexpr unsigned short KeyWrite = 0x3D3;
constexpr unsigned short KeyResponse = 0x3D4;
constexpr unsigned short PropertyValueRead = 0x3D5;
constexpr unsigned short PropertyValueResponse = 0x3D6;
constexpr unsigned short PropertyValueWrite = 0x3D7;
constexpr unsigned short PropertyDescriptionRead = 0x3D8;
constexpr unsigned short PropertyDescriptionResponse = 0x3D9;

// OR-ed into the descriptor response's 6 low bits when a descriptor type other than 0 is asked
// for.
constexpr unsigned char DescriptorError = 0x3F;
// Sent in place of the key level when a key write is refused.
constexpr unsigned char KeyRefused = 0xFF;

// Return codes of the extended answers.
constexpr unsigned char Success = 0x00;
// RangeError is for element positions or counts out of range, ReadOnly for a property that is not
// writable, AccessDenied when the caller's level is above the property's level, AddressVoid for an
// unknown object or property, and LengthConflict when the data size does not fit the count.
constexpr unsigned char RangeError = 0xF7;
constexpr unsigned char ReadOnly = 0xFB;
constexpr unsigned char AccessDenied = 0xFC;
constexpr unsigned char AddressVoid = 0xFD;
constexpr unsigned char LengthConflict = 0xFE;

// The short services: 4 APCI bits and 6 data bits.
bool isShort(unsigned short apci)
{
    // For example, 0x205 masks to 0x200 and counts as a short memory read of 5 bytes, while 0x3D5
    // masks to 0x3C0, which is not listed, so it is matched whole.
    const unsigned short service = apci & 0x3C0;
    return service == MemoryRead || service == MemoryResponse || service == MemoryWrite
        || service == DeviceDescriptorRead || service == DeviceDescriptorResponse;
}

Bytes word(unsigned int value)
{
    // Big-endian, low 16 bits only: 0x1234 gives {0x12, 0x34}.
    return {static_cast<unsigned char>((value >> 8) & 0xFF), static_cast<unsigned char>(value & 0xFF)};
}

Bytes concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Only the answer is set; the restart, broadcast and granted fields keep their defaults.
Outcome answer(unsigned short apci, const Bytes& data)
{
    Outcome outcome;
    outcome.answer = tpdu::apdu(apci, data);
    return outcome;
}

// Reads count elements from start (counted from 1); start 0 gives the current element count.
// Success or a return code.
unsigned char readElements(const Property& property, unsigned int count, unsigned int start, Bytes& data)
{
    // Start 0 asks for the element count, which comes back as a 2-byte word and requires a count
    // of exactly 1.
    if (start == 0) {
        if (count != 1)
            return RangeError;
        data = word(property.elements());
        return Success;
    }
    // Example: element size 2 and 6 value bytes make 3 elements; start 2 with count 2 copies bytes
    // 2 to 5, while start 3 with count 2 needs 4 elements and yields RangeError.
    if (count == 0 || start - 1 + count > property.elements())
        return RangeError;
    const auto begin = property.value.begin() + static_cast<std::ptrdiff_t>((start - 1) * property.elementSize);
    data.assign(begin, begin + static_cast<std::ptrdiff_t>(count * property.elementSize));
    return Success;
}

// Writes count elements from start; start 0 sets the element count. Success or a return code.
unsigned char writeElements(Property& property, unsigned int count, unsigned int start, const Bytes& data)
{
    // Read-only is checked before any length or range check.
    if (!property.writable)
        return ReadOnly;
    if (start == 0) {
        if (count != 1 || data.size() != 2)
            return LengthConflict;
        // The new count resizes the value, truncating it or padding it with zeros; without
        // maxElements the maximum is the current count, so the count can then only shrink or stay.
        const unsigned int elements = static_cast<unsigned int>(data[0] << 8 | data[1]);
        if (elements > property.maximum())
            return RangeError;
        property.value.resize(elements * property.elementSize);
        return Success;
    }
    // The data must hold exactly count elements.
    if (count == 0 || data.size() != count * property.elementSize)
        return LengthConflict;
    // A write may reach past the current end up to the maximum. With element size 1, three
    // elements and maxElements 10, writing two bytes at start 6 grows the value to 7 bytes and
    // leaves bytes 3 and 4 at zero.
    if (start - 1 + count > property.maximum())
        return RangeError;
    const std::size_t offset = (start - 1) * property.elementSize;
    if (property.value.size() < offset + data.size())
        property.value.resize(offset + data.size());
    std::copy(data.begin(), data.end(), property.value.begin() + static_cast<std::ptrdiff_t>(offset));
    return Success;
}

// Object index, PID, then the element count in the high 4 bits and the start index in the low 12
// bits of a word.
Bytes propertyHeader(unsigned char objectIndex, unsigned char propertyId, unsigned int count, unsigned int start)
{
    // The count is cut to 4 bits and the start to 12 bits: count 2 at start 0x123 gives
    // {objectIndex, propertyId, 0x21, 0x23}.
    return {objectIndex, propertyId, static_cast<unsigned char>((count & 0x0F) << 4 | ((start >> 8) & 0x0F)),
        static_cast<unsigned char>(start & 0xFF)};
}

// The extended header: object type (2 bytes), object instance (12 bits) and PID (12 bits).
struct ExtHeader
{
    unsigned short objectType = 0;
    unsigned short objectInstance = 0;
    unsigned short propertyId = 0;

    // Reads the first 5 bytes, which the callers' size checks guarantee: {0x00, 0x11, 0x00, 0x10,
    // 0xFA} gives type 17, instance 1 and PID 250.
    static ExtHeader parse(const Bytes& data)
    {
        return {static_cast<unsigned short>(data[0] << 8 | data[1]),
            static_cast<unsigned short>(data[2] << 4 | data[3] >> 4),
            static_cast<unsigned short>((data[3] & 0x0F) << 8 | data[4])};
    }
    // The inverse of parse for instances and PIDs that fit in 12 bits.
    Bytes bytes() const
    {
        return {static_cast<unsigned char>(objectType >> 8), static_cast<unsigned char>(objectType & 0xFF),
            static_cast<unsigned char>(objectInstance >> 4),
            static_cast<unsigned char>((objectInstance & 0x0F) << 4 | ((propertyId >> 8) & 0x0F)),
            static_cast<unsigned char>(propertyId & 0xFF)};
    }
};
constexpr std::size_t ExtHeaderSize = 5;

// The position of a property among the properties of its object (PID order).
std::optional<unsigned int> indexOf(const std::map<std::pair<unsigned char, unsigned short>, Property>& properties,
    unsigned char objectIndex, unsigned short propertyId)
{
    // Only the given object's properties are counted, in map order, which is ascending PID because
    // the key is (object index, PID).
    unsigned int index = 0;
    for (const auto& [key, property] : properties) {
        if (key.first != objectIndex)
            continue;
        if (key.second == propertyId)
            return index;
        ++index;
    }
    return std::nullopt;
}

std::optional<unsigned short> propertyAt(const std::map<std::pair<unsigned char, unsigned short>, Property>& properties,
    unsigned char objectIndex, unsigned int index)
{
    for (const auto& [key, property] : properties) {
        // Thanks to short-circuit evaluation, index is counted down only on the object's own
        // entries, so the PID at that position among them is returned.
        if (key.first == objectIndex && index-- == 0)
            return key.second;
    }
    return std::nullopt;
}

// Type (write enable bit 7, PDT in 6 bits), the maximal element count (12 bits) and the access
// levels (read high nibble, write low nibble) of a description; zero for an unknown property.
Bytes descriptionOf(const Property* property)
{
    // An unknown property is described by four zero bytes.
    if (!property)
        return {0, 0, 0, 0};
    // For example, a writable property of type 0x04 with maximum 10, read level 3 and write level
    // 2 gives {0x84, 0x00, 0x0A, 0x32}.
    return concat({static_cast<unsigned char>((property->writable ? 0x80 : 0x00) | (property->type & 0x3F))},
        concat(word(property->maximum() & 0x0FFF),
            {static_cast<unsigned char>((property->readLevel & 0x0F) << 4 | (property->writeLevel & 0x0F))}));
}

}  // namespace

unsigned int ModuleApplication::Property::elements() const
{
    // An element size of 0 gives 0 elements instead of dividing by zero.
    return elementSize == 0 ? 0 : static_cast<unsigned int>(value.size()) / elementSize;
}

unsigned int ModuleApplication::Property::maximum() const
{
    // Without maxElements, the maximum is the current element count.
    return maxElements ? *maxElements : elements();
}

ModuleApplication::ModuleApplication(unsigned short address)
    : address(address)
{
}

ModuleApplication::Outcome ModuleApplication::serve(const Bytes& apdu, unsigned char level, bool broadcast)
{
    // Fewer than 2 bytes carry no complete APCI, so there is no answer.
    if (apdu.size() < 2)
        return {};
    // The APCI is the 2 low bits of the first byte followed by the whole second byte.
    const unsigned short apci = static_cast<unsigned short>((apdu[0] & 0x03) << 8 | apdu[1]);
    const Bytes data(apdu.begin() + 2, apdu.end());
    // Broadcasts are served only in programming mode, and only the individual address services: a
    // read is answered with empty data and flagged as a broadcast answer, and a write takes its
    // first two data bytes as the new address without answering.
    if (broadcast) {
        if (!programmingMode)
            return {};
        if (apci == IndividualAddressRead) {
            Outcome outcome = answer(IndividualAddressResponse, {});
            outcome.broadcastAnswer = true;
            return outcome;
        }
        if (apci == IndividualAddressWrite && data.size() >= 2)
            address = static_cast<unsigned short>(data[0] << 8 | data[1]);
        return {};
    }

    // For short services the low 6 bits carry the count or descriptor type and are removed from
    // the service: 0x204 becomes a memory read of 4 bytes.
    const unsigned short service = isShort(apci) ? static_cast<unsigned short>(apci & 0x3C0) : apci;
    const unsigned char count = static_cast<unsigned char>(apci & 0x3F);
    switch (service) {
    case MemoryRead:
        return serveMemoryRead(count, data, level);
    case MemoryWrite:
        return serveMemoryWrite(count, data, level);
    case DeviceDescriptorRead:
        // Only descriptor type 0 is known and answers with the mask version; any other type gets
        // 0x340 | 0x3F = 0x37F with no data.
        if (count == 0)
            return answer(DeviceDescriptorResponse, word(maskVersion));
        return answer(DeviceDescriptorResponse | DescriptorError, {});
    case Restart: {
        // A restart is counted and not answered; the flag tells the caller to act on it.
        ++restarts;
        Outcome outcome;
        outcome.restart = true;
        return outcome;
    }
    case AuthorizeRequest:
        return serveAuthorize(data);
    case KeyWrite:
        return serveKeyWrite(data, level);
    case PropertyValueRead:
        return servePropertyRead(data, level);
    case PropertyValueWrite:
        return servePropertyWrite(data, level);
    case PropertyDescriptionRead:
        return servePropertyDescription(data);
    case PropertyExtValueRead:
        return servePropertyExtRead(data, level);
    case PropertyExtValueWriteCon:
        return servePropertyExtWrite(data, level, true);
    case PropertyExtValueWriteUnCon:
        return servePropertyExtWrite(data, level, false);
    case PropertyExtDescriptionRead:
        return servePropertyExtDescription(data);
    case FunctionPropertyCommand:
    case FunctionPropertyStateRead:
        // Command and state read share a handler, and the flag tells it which one arrived.
        return serveFunctionProperty(data, service == FunctionPropertyCommand);
    case FunctionPropertyExtCommand:
    case FunctionPropertyExtStateRead:
        return serveFunctionPropertyExt(data, service == FunctionPropertyExtCommand);
    default:
        return {};
    }
}

ModuleApplication::Outcome ModuleApplication::serveMemoryRead(
    unsigned char count, const Bytes& data, unsigned char level) const
{
    // The data must be exactly the address word. A caller whose level is numerically above
    // memoryReadLevel, or a count of 0, gets a response with count 0 that only echoes the address.
    if (data.size() != 2)
        return {};
    const unsigned short at = static_cast<unsigned short>(data[0] << 8 | data[1]);
    if (level > memoryReadLevel || count == 0)
        return answer(MemoryResponse, data);
    // Addresses never written read as zero.
    return answer(MemoryResponse | count, concat(data, readMemory(at, count)));
}

ModuleApplication::Outcome ModuleApplication::serveMemoryWrite(
    unsigned char count, const Bytes& data, unsigned char level)
{
    // The count must match the data bytes after the address, or there is no answer.
    if (data.size() < 2 || data.size() - 2 != count)
        return {};
    const Bytes at(data.begin(), data.begin() + 2);
    const bool allowed = level <= memoryWriteLevel && count > 0;
    if (allowed)
        writeMemory(static_cast<unsigned short>(at[0] << 8 | at[1]), Bytes(data.begin() + 2, data.end()));
    // Without verifyMode a write is never answered; with it the answer reads back what memory now
    // holds, or has count 0 when the write was not allowed.
    if (!verifyMode)
        return {};
    if (!allowed)
        return answer(MemoryResponse, at);
    return answer(
        MemoryResponse | count, concat(at, readMemory(static_cast<unsigned short>(at[0] << 8 | at[1]), count)));
}

ModuleApplication::Outcome ModuleApplication::serveAuthorize(const Bytes& data) const
{
    if (data.size() != 5)
        return {};
    // The first data byte is not used; the key is bytes 1 to 4, big-endian.
    const unsigned int key
        = static_cast<unsigned int>(data[1]) << 24 | static_cast<unsigned int>(data[2]) << 16 | data[3] << 8 | data[4];
    // The grant starts at freeLevel and drops to the lowest level whose key matches: if levels 1
    // and 2 both hold the key, level 1 is granted, and with no match the answer is freeLevel.
    unsigned char granted = freeLevel;
    for (const auto& [keyLevel, keyValue] : keys) {
        if (keyValue == key && keyLevel < granted)
            granted = keyLevel;
    }
    Outcome outcome = answer(AuthorizeResponse, {granted});
    outcome.granted = granted;
    return outcome;
}

ModuleApplication::Outcome ModuleApplication::serveKeyWrite(const Bytes& data, unsigned char level)
{
    if (data.size() != 5)
        return {};
    const unsigned char keyLevel = data[0];
    // Refused when keys are fixed, when the level is not below freeLevel, or when it is more
    // privileged (numerically lower) than the caller's current level.
    if (keysFixed || keyLevel >= freeLevel || keyLevel < level)
        return answer(KeyResponse, {KeyRefused});
    // The new key replaces any key already held for that level.
    keys[keyLevel]
        = static_cast<unsigned int>(data[1]) << 24 | static_cast<unsigned int>(data[2]) << 16 | data[3] << 8 | data[4];
    return answer(KeyResponse, {keyLevel});
}

ModuleApplication::Outcome ModuleApplication::servePropertyRead(const Bytes& data, unsigned char level)
{
    if (data.size() != 4)
        return {};
    // The count sits in the high nibble of the third byte and the start in the remaining 12 bits.
    const unsigned int count = data[2] >> 4;
    const unsigned int start = (data[2] & 0x0F) << 8 | data[3];
    const Property* property = findProperty(data[0], data[1]);
    Bytes value;
    // An unknown property, too high a caller level or any read error all give the same answer:
    // count 0 with the requested start.
    if (!property || level > property->readLevel || readElements(*property, count, start, value) != Success)
        return answer(PropertyValueResponse, propertyHeader(data[0], data[1], 0, start));
    return answer(PropertyValueResponse, concat(propertyHeader(data[0], data[1], count, start), value));
}

ModuleApplication::Outcome ModuleApplication::servePropertyWrite(const Bytes& data, unsigned char level)
{
    if (data.size() < 4)
        return {};
    const unsigned int count = data[2] >> 4;
    const unsigned int start = (data[2] & 0x0F) << 8 | data[3];
    Property* property = findProperty(data[0], data[1]);
    Bytes value;
    // A successful write is answered with the value read back from the same range, so writing a
    // count at start 0 answers with the new count; any failure answers with count 0.
    if (!property || level > property->writeLevel
        || writeElements(*property, count, start, Bytes(data.begin() + 4, data.end())) != Success
        || readElements(*property, count, start, value) != Success)
        return answer(PropertyValueResponse, propertyHeader(data[0], data[1], 0, start));
    return answer(PropertyValueResponse, concat(propertyHeader(data[0], data[1], count, start), value));
}

ModuleApplication::Outcome ModuleApplication::servePropertyDescription(const Bytes& data)
{
    if (data.size() != 3)
        return {};
    const unsigned char objectIndex = data[0];
    // With a non-zero PID the index is looked up; with PID 0 the third byte is taken as the index
    // and its PID is looked up.
    std::optional<unsigned short> propertyId = data[1];
    std::optional<unsigned int> index = data[2];
    if (*propertyId != 0)
        index = indexOf(properties, objectIndex, *propertyId);
    else
        propertyId = propertyAt(properties, objectIndex, *index);
    const Property* property = propertyId && index ? findProperty(objectIndex, *propertyId) : nullptr;
    // A PID above 0xFF, which only the lookup by index can yield, does not fit the one-byte field,
    // so the request is echoed with a zero description just as for an unknown property.
    if (!property || *propertyId > 0xFF)
        return answer(PropertyDescriptionResponse, concat({data[0], data[1], data[2]}, descriptionOf(nullptr)));
    return answer(PropertyDescriptionResponse,
        concat({objectIndex, static_cast<unsigned char>(*propertyId), static_cast<unsigned char>(*index)},
            descriptionOf(property)));
}

ModuleApplication::Outcome ModuleApplication::servePropertyExtRead(const Bytes& data, unsigned char level)
{
    // Exactly the extended header, a count byte and a 2-byte start.
    if (data.size() != ExtHeaderSize + 3)
        return {};
    const ExtHeader header = ExtHeader::parse(data);
    const unsigned int count = data[5];
    const unsigned int start = static_cast<unsigned int>(data[6] << 8 | data[7]);
    // The whole request is echoed: a success answer is the 8 request bytes followed by the value.
    const Bytes head(data.begin(), data.end());
    const Property* property = findExtProperty(header.objectType, header.objectInstance, header.propertyId);
    Bytes value;
    // The checks run in order: unknown object or property, then access level, then the element
    // range checked by readElements.
    const unsigned char code = !property ? AddressVoid
        : level > property->readLevel    ? AccessDenied
                                         : readElements(*property, count, start, value);
    if (code != Success) {
        // A refusal sets the count byte to 0 and appends the return code after the start.
        Bytes refused = head;
        refused[5] = 0;
        refused.push_back(code);
        return answer(PropertyExtValueResponse, refused);
    }
    return answer(PropertyExtValueResponse, concat(head, value));
}

ModuleApplication::Outcome ModuleApplication::servePropertyExtWrite(
    const Bytes& data, unsigned char level, bool confirmed)
{
    if (data.size() < ExtHeaderSize + 3)
        return {};
    const ExtHeader header = ExtHeader::parse(data);
    const unsigned int count = data[5];
    const unsigned int start = static_cast<unsigned int>(data[6] << 8 | data[7]);
    Property* property = findExtProperty(header.objectType, header.objectInstance, header.propertyId);
    const unsigned char code = !property ? AddressVoid
        : level > property->writeLevel   ? AccessDenied
                                         : writeElements(*property, count, start, Bytes(data.begin() + 8, data.end()));
    // An unconfirmed write is never answered, but the write above has already been carried out.
    if (!confirmed)
        return {};
    // The confirmed answer echoes the first 8 request bytes followed by the return code.
    return answer(PropertyExtValueWriteConResponse, concat(Bytes(data.begin(), data.begin() + 8), {code}));
}

ModuleApplication::Outcome ModuleApplication::servePropertyExtDescription(const Bytes& data)
{
    if (data.size() != ExtHeaderSize + 2)
        return {};
    ExtHeader header = ExtHeader::parse(data);
    // The index is the low nibble of the sixth byte followed by the seventh byte.
    std::optional<unsigned int> index = (data[5] & 0x0F) << 8 | data[6];
    const std::optional<unsigned char> objectIndex = findObject(header.objectType, header.objectInstance);
    const Property* property = nullptr;
    if (objectIndex) {
        // As in the short description: a non-zero PID looks up its index, PID 0 looks up the PID
        // at the index; if nothing is found, the PID stays 0 and no property is described.
        if (header.propertyId != 0) {
            index = indexOf(properties, *objectIndex, header.propertyId);
        } else if (const auto found = propertyAt(properties, *objectIndex, *index)) {
            header.propertyId = *found;
        }
        property = index ? findProperty(*objectIndex, header.propertyId) : nullptr;
    }
    // For an unknown property the requested index is echoed with zero DPTs and a zero description,
    // while the header reflects the PID that was found.
    const unsigned int shownIndex = property ? *index : static_cast<unsigned int>((data[5] & 0x0F) << 8 | data[6]);
    // The answer is the 5-byte header, the index word, the main and sub DPT words and the 4
    // description bytes.
    Bytes description = concat(header.bytes(), word(shownIndex & 0x0FFF));
    description = concat(description, word(property ? property->mainDpt : 0));
    description = concat(description, word(property ? property->subDpt : 0));
    const Bytes fields = descriptionOf(property);
    return answer(PropertyExtDescriptionResponse, concat(description, fields));
}

ModuleApplication::Outcome ModuleApplication::serveFunctionProperty(const Bytes& data, bool command)
{
    if (data.size() < 2)
        return {};
    // The head is the object index and the PID.
    const Bytes head{data[0], data[1]};
    const auto found = functions.find({data[0], data[1]});
    // An unknown function is answered with the head alone, without state bytes.
    if (found == functions.end())
        return answer(FunctionPropertyStateResponse, head);
    // The handler gets the command flag and the bytes after the head, and whatever it returns
    // follows the head.
    return answer(
        FunctionPropertyStateResponse, concat(head, found->second(command, Bytes(data.begin() + 2, data.end()))));
}

ModuleApplication::Outcome ModuleApplication::serveFunctionPropertyExt(const Bytes& data, bool command)
{
    if (data.size() < ExtHeaderSize)
        return {};
    const ExtHeader header = ExtHeader::parse(data);
    const Bytes head(data.begin(), data.begin() + ExtHeaderSize);
    const std::optional<unsigned char> objectIndex = findObject(header.objectType, header.objectInstance);
    const auto found = objectIndex ? functions.find({*objectIndex, header.propertyId}) : functions.end();
    // An unknown object or function is answered with the head followed by AddressVoid.
    if (found == functions.end())
        return answer(FunctionPropertyExtStateResponse, concat(head, {AddressVoid}));
    return answer(FunctionPropertyExtStateResponse,
        concat(head, found->second(command, Bytes(data.begin() + ExtHeaderSize, data.end()))));
}

ModuleApplication::Property* ModuleApplication::findProperty(unsigned char objectIndex, unsigned short propertyId)
{
    const auto found = properties.find({objectIndex, propertyId});
    // The pointer stays valid until that entry is erased, because std::map does not move its
    // elements.
    return found == properties.end() ? nullptr : &found->second;
}

ModuleApplication::Property* ModuleApplication::findExtProperty(unsigned short objectType, unsigned short objectInstance,
                                                               unsigned short propertyId)
{
    const std::optional<unsigned char> objectIndex = findObject(objectType, objectInstance);
    return objectIndex ? findProperty(*objectIndex, propertyId) : nullptr;
}

std::optional<unsigned char> ModuleApplication::findObject(
    unsigned short objectType, unsigned short objectInstance) const
{
    // Instances of a type are counted from 1 in object index order; because of the pre-increment,
    // instance 0 never matches.
    unsigned short instance = 0;
    for (const auto& [index, type] : objectTypes) {
        if (type == objectType && ++instance == objectInstance)
            return index;
    }
    return std::nullopt;
}

unsigned char ModuleApplication::objectFor(unsigned short objectType, unsigned short objectInstance)
{
    // Instances count from 1, so the missing lower instances come into being as well.
    if (objectInstance == 0)
        throw std::invalid_argument("object instances count from 1");
    // Each pass adds one object of the type at the index just above the highest one used by
    // objectTypes, properties or functions, until the requested instance exists. When everything
    // is empty, last stays -1 and the first object gets index 0; asking for instance 3 of a new
    // type when index 4 is the highest in use creates objects 5, 6 and 7.
    for (;;) {
        if (const auto found = findObject(objectType, objectInstance))
            return *found;
        int last = -1;
        if (!objectTypes.empty())
            last = std::max(last, static_cast<int>(objectTypes.rbegin()->first));
        if (!properties.empty())
            last = std::max(last, static_cast<int>(properties.rbegin()->first.first));
        if (!functions.empty())
            last = std::max(last, static_cast<int>(functions.rbegin()->first.first));
        objectTypes[static_cast<unsigned char>(last + 1)] = objectType;
    }
}

ModuleApplication::Bytes ModuleApplication::readMemory(unsigned short at, unsigned int size) const
{
    Bytes bytes;
    for (unsigned int i = 0; i < size; ++i) {
        // The address wraps at 16 bits, so a read that runs past 0xFFFF continues at 0.
        const auto found = memory.find(static_cast<unsigned short>(at + i));
        bytes.push_back(found == memory.end() ? 0 : found->second);
    }
    return bytes;
}

void ModuleApplication::writeMemory(unsigned short at, const Bytes& bytes)
{
    // Bytes are written one at a time into the sparse map, wrapping at 16 bits like readMemory.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        memory[static_cast<unsigned short>(at + i)] = bytes[i];
}

}  // namespace talvo::test
