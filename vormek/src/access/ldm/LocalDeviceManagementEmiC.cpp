/*
 * Implements local device management for cEMI interfaces by reading and writing properties of the
 * interface objects. Every access goes through propRead or propWrite. Each of these opens a
 * receive queue, sends one M_PropRead or M_PropWrite request for instance 1 and waits up to
 * ConfirmationTimeoutMs for a confirmation with the same coordinates. propReadElements and
 * propWriteElements split values with many elements into requests of at most MaxChunkBytes data
 * bytes. Most setters write and then call an inherited verify method with a failure text. RF
 * domain address access retries through PID_DOMAIN_ADDRESS on interfaces of mask version 0x20F0.
 */
#include "access/ldm/LocalDeviceManagementEmiC.h"

#include "access/core/CheckedRead.h"
#include "access/core/Exception.h"
#include "access/core/KnxPort.h"
#include "access/ip/details/ByteOrder.h"
#include "connector/QueueConnector.h"
#include "describe/ProgrammingMode.h"
#include "knx/cemi/M_Prop.h"

#include <Poco/Latin1Encoding.h>
#include <Poco/Logger.h>
#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vormek::access {

namespace {

using Bytes = std::vector<unsigned char>;

// Milliseconds that each read or write request waits for its confirmation in waitTelegram.
constexpr unsigned int ConfirmationTimeoutMs = 1000;
// At most this many data bytes are asked for or written in one request.
constexpr unsigned int MaxChunkBytes = 10;
// Fixed byte length of the friendly name property. writeDeviceName pads or cuts names to it, and
// readDeviceName always asks for this many bytes.
constexpr unsigned int DeviceNameLength = 30;
// Mask version whose interfaces get the RF domain address retry through PID_DOMAIN_ADDRESS in
// rfDomainAddressFallback.
constexpr unsigned int RfWorkaroundMaskVersion = 0x20F0;

// Interface objects (instance 1 of each) and their properties.
constexpr unsigned short DeviceObject = 0;
constexpr unsigned short CEmiServerObject = 8;
constexpr unsigned short KnxNetIpObject = 11;

// Several ids share a value because they belong to different objects: 52 is PidCommMode on the
// cEMI server object and PidKnxIndividualAddress on the KNXnet/IP object; 53 is PidErrorFlags on
// the device object and PidAdditionalIndividualAddresses on the KNXnet/IP object; 64 is
// PidCommModesSupported and PidMacAddress.
constexpr unsigned char PidSerialNumber = 11;
constexpr unsigned char PidManufacturerId = 12;
constexpr unsigned char PidErrorFlags = 53;
constexpr unsigned char PidProgMode = 54;
constexpr unsigned char PidMaxApduLength = 56;
constexpr unsigned char PidSubnetAddress = 57;
constexpr unsigned char PidDeviceAddress = 58;
constexpr unsigned char PidDomainAddress = 70;
constexpr unsigned char PidRfDomainAddress = 82;
constexpr unsigned char PidDeviceDescriptor = 83;
constexpr unsigned char PidMediumType = 51;
constexpr unsigned char PidCommMode = 52;
constexpr unsigned char PidCommModesSupported = 64;
constexpr unsigned char PidKnxIndividualAddress = 52;
constexpr unsigned char PidAdditionalIndividualAddresses = 53;
constexpr unsigned char PidMacAddress = 64;
constexpr unsigned char PidFriendlyName = 76;

// Every request addresses instance 1, and propRead also requires the confirmation to name it.
constexpr unsigned char ObjectInstance = 1;

// Layer codes and the PID_COMM_MODE bytes that select them.
constexpr std::array<std::pair<unsigned int, unsigned char>, 6> CommModes{{
    {LayerLink, 0x00},
    {LayerBusmonitor, 0x01},
    {LayerRaw, 0x02},
    {LayerTransportLocal, 0x06},
    {LayerObjectServer, 0xF0},
    {LayerNone, 0xFF},
}};

// The logger is looked up once and kept in a function-local static.
Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManagementEmiC");
    return instance;
}

void warn(const std::string& text)
{
    if (logger().warning())
        logger().warning(text, __FILE__, __LINE__);
}

// Takes the low 16 bits in big-endian order: 0x1234 gives {0x12, 0x34}, and any higher bits are
// dropped.
Bytes wordBytes(unsigned int value)
{
    return {static_cast<unsigned char>((value >> 8) & 0xFF), static_cast<unsigned char>(value & 0xFF)};
}

// Count and payload are not compared, so a confirmation carrying a different element count still
// matches.
bool sameCoordinates(const knx::cemi::M_Prop& a, const knx::cemi::M_Prop& b)
{
    return a.getObjectType() == b.getObjectType() && a.getObjectInstance() == b.getObjectInstance() &&
           a.getPropertyId() == b.getPropertyId() && a.getStartIndex() == b.getStartIndex();
}

// An expected write confirmation that is valid only for the coordinates of its request, so that a
// confirmation of another property does not end the wait.
template <typename T>
class ConfirmationOf : public T
{
public:
    // Keeps only a reference to the request. waitPropWriteCon builds these objects from a request
    // that lives through the whole wait.
    explicit ConfirmationOf(const knx::cemi::M_Prop& request)
        : _request(request)
    {
    }

    // A telegram counts only if the base type accepts it and it also names the request's object,
    // instance, property and start index.
    bool isValid() const override { return T::isValid() && sameCoordinates(*this, _request); }

private:
    const knx::cemi::M_Prop& _request;
};

// The error text of a negative confirmation; one without its error byte says so.
std::string negativeResponseText(const knx::cemi::M_Prop& confirmation)
{
    // A negative confirmation without payload has no error byte to translate, so the message is
    // fixed.
    if (confirmation.getPayload().empty())
        return "no error code";
    return confirmation.getNegativeResponseText();
}

// Used for the device name, which the interface stores as Latin-1 bytes.
std::string toLatin1(const std::string& utf8)
{
    Poco::UTF8Encoding utf8Encoding;
    Poco::Latin1Encoding latin1Encoding;
    Poco::TextConverter converter(utf8Encoding, latin1Encoding);
    std::string latin1;
    converter.convert(utf8, latin1);
    return latin1;
}

// Turns the name bytes read back into UTF-8 again, one Latin-1 byte per code point.
std::string toUtf8(const std::string& latin1)
{
    Poco::Latin1Encoding latin1Encoding;
    Poco::UTF8Encoding utf8Encoding;
    Poco::TextConverter converter(latin1Encoding, utf8Encoding);
    std::string utf8;
    converter.convert(latin1, utf8);
    return utf8;
}

}  // namespace

LocalDeviceManagementEmiC::LocalDeviceManagementEmiC(KnxPort& port)
    : LocalDeviceManagement(port)
{
}

Bytes LocalDeviceManagementEmiC::propRead(unsigned short objectType, unsigned char propertyId, unsigned char count,
                                          unsigned short startIndex, unsigned int elementSize)
{
    // The queue is set up before the request goes out, so the confirmation is received into it. It
    // is released when the method returns or throws.
    connector::ScopedQueueConnectorRxQueue queue(port());

    knx::cemi::M_PropRead_Req request;
    request.setObjectType(objectType);
    request.setObjectInstance(ObjectInstance);
    request.setPropertyId(propertyId);
    request.setCount(count);
    request.setStartIndex(startIndex);
    sendTelegram(request);

    knx::cemi::M_PropRead_Con confirmation;
    // Fills confirmation from the first telegram that waitTelegram accepts within the timeout.
    waitTelegram(queue, confirmation, "M_PropRead.Con", ConfirmationTimeoutMs);

    const std::string failure = fmt::format("Read local device mgmt failed (ot={}, pid={})", objectType, propertyId);
    // The negative response is checked before the coordinate match so that the device's error text
    // is reported instead of the generic failure.
    if (confirmation.isNegativeResponse())
        throw InvalidTelegramException(
            fmt::format("{}: Negative response: {}", failure, negativeResponseText(confirmation)));
    // Example: readMacAddress asks for count 1 with size 6, so the payload must hold exactly 6
    // bytes. An element size of 0 gives 0, which skips the size check.
    const auto expectedSize = static_cast<unsigned char>(count * elementSize);
    const bool matches = confirmation.isValid() && confirmation.getObjectType() == objectType &&
                         confirmation.getObjectInstance() == ObjectInstance &&
                         confirmation.getPropertyId() == propertyId && confirmation.getCount() == count &&
                         confirmation.getStartIndex() == startIndex &&
                         (expectedSize == 0 || confirmation.getPayload().size() == expectedSize);
    if (!matches)
        throw InvalidTelegramException(failure);
    return confirmation.getPayload();
}

Bytes LocalDeviceManagementEmiC::propRead(unsigned short objectType, unsigned char propertyId, unsigned int size)
{
    // Reads one element at start index 1. size is that element's byte length.
    return propRead(objectType, propertyId, 1, 1, size);
}

unsigned char LocalDeviceManagementEmiC::propReadByte(unsigned short objectType, unsigned char propertyId)
{
    return readByteAt(propRead(objectType, propertyId, 1), 0);
}

unsigned short LocalDeviceManagementEmiC::propReadWord(unsigned short objectType, unsigned char propertyId)
{
    // The two payload bytes are read big-endian: {0x07, 0xB0} gives 0x07B0.
    return readUInt16BigEndian(propRead(objectType, propertyId, 2), 0);
}

Bytes LocalDeviceManagementEmiC::propReadElements(unsigned short objectType, unsigned char propertyId,
                                                  unsigned int count, unsigned int elementSize)
{
    // Start indices are 1-based. Example: element size 2 gives 5 per request, so 12 elements go as
    // requests at start 1, 6 and 11 carrying 5, 5 and 2 elements. A count of 0 sends nothing and
    // returns an empty vector.
    const unsigned int perRequest = MaxChunkBytes / elementSize;
    Bytes result;
    for (unsigned int start = 1; start <= count; start += perRequest) {
        const unsigned int elements = std::min(perRequest, count - start + 1);
        const Bytes chunk = propRead(objectType, propertyId, static_cast<unsigned char>(elements),
                                     static_cast<unsigned short>(start), elementSize);
        // Chunks are appended in request order, so the result holds elements 1 to count
        // contiguously.
        result.insert(result.end(), chunk.begin(), chunk.end());
    }
    return result;
}

void LocalDeviceManagementEmiC::propWrite(unsigned short objectType, unsigned char propertyId, const Bytes& data,
                                          unsigned char count, unsigned short startIndex)
{
    // Set up before sending, as in propRead, so the write confirmation is caught.
    connector::ScopedQueueConnectorRxQueue queue(port());

    knx::cemi::M_PropWrite_Req request;
    request.setObjectType(objectType);
    request.setObjectInstance(ObjectInstance);
    request.setPropertyId(propertyId);
    request.setCount(count);
    request.setStartIndex(startIndex);
    // The payload must hold count elements. The caller sizes it, and propWrite sends it unchanged.
    request.setPayload(data);
    sendTelegram(request);

    // The request is passed along so that only a confirmation of the same coordinates ends the
    // wait.
    waitPropWriteCon(queue, request);
}

void LocalDeviceManagementEmiC::propWriteElements(unsigned short objectType, unsigned char propertyId,
                                                  const Bytes& data, unsigned int count, unsigned int elementSize)
{
    // Uses the same chunking as propReadElements. Element n starts at byte (n - 1) * elementSize
    // of data. Example: 30 name bytes of size 1 are written as three requests at start 1, 11 and
    // 21.
    const unsigned int perRequest = MaxChunkBytes / elementSize;
    for (unsigned int start = 1; start <= count; start += perRequest) {
        const unsigned int elements = std::min(perRequest, count - start + 1);
        const auto first = data.begin() + static_cast<std::ptrdiff_t>((start - 1) * elementSize);
        const Bytes slice(first, first + static_cast<std::ptrdiff_t>(elements * elementSize));
        propWrite(objectType, propertyId, slice, static_cast<unsigned char>(elements),
                  static_cast<unsigned short>(start));
    }
}

void LocalDeviceManagementEmiC::waitPropWriteCon(connector::ScopedQueueConnectorRxQueue& queue,
                                                 const knx::cemi::M_Prop& request)
{
    // All three kinds are waited on at once, and each accepts only the request's coordinates. This
    // lets interfaces that answer a write with a read confirmation, or with message code 0, end
    // the wait.
    ConfirmationOf<knx::cemi::M_PropWrite_Con> writeConfirmation(request);
    ConfirmationOf<knx::cemi::M_PropRead_Con> readConfirmation(request);
    ConfirmationOf<knx::cemi::M_Prop_Con_Code0> codeZeroConfirmation(request);
    const connector::PacketPtr packet =
        waitTelegram(queue, {&writeConfirmation, &readConfirmation, &codeZeroConfirmation}, "M_PropWrite.Con",
                     ConfirmationTimeoutMs);

    knx::cemi::M_PropWrite_Con confirmation;
    // The packet is decoded as a write confirmation whatever kind arrived, only to read its
    // message code and negative flag.
    confirmation.decode(static_cast<const connector::Packet&>(*packet).getBuffer());
    switch (confirmation.getMessageCode()) {
    // Workaround replies are accepted without checking for a negative response.
    case knx::cemi::M_PropRead_Con::MessageCode:
        warn("LocalDeviceManagementEmiC::wait_PropWrite_Con(.): Workaround accept a M_PropRead_Con.");
        return;
    case knx::cemi::M_Prop_Con_Code0::MessageCode:
        warn("LocalDeviceManagementEmiC::wait_PropWrite_Con(.): Workaround accept a telegram with message code = 0.");
        return;
    default:
        // Only a real write confirmation can fail the write.
        if (confirmation.isNegativeResponse())
            throw WriteLocalDeviceMgmtException("Negative response: " + negativeResponseText(confirmation));
        return;
    }
}

// Returns whatever fallback returns. One helper therefore serves both the void write and the
// byte-vector read.
template <typename Fallback>
auto LocalDeviceManagementEmiC::rfDomainAddressFallback(const std::exception_ptr& first, const char* warning,
                                                        const Fallback& fallback)
{
    try {
        // getMaskVersion sits inside the try, so if it throws a Poco::Exception the first failure
        // is rethrown as well.
        if (port().getMaskVersion() == RfWorkaroundMaskVersion) {
            warn(warning);
            return fallback();
        }
    } catch (const Poco::Exception&) {
        // The first attempt's failure is the one to report.
    }
    std::rethrow_exception(first);
}

unsigned int LocalDeviceManagementEmiC::writeLayer(unsigned int layer)
{
    // Maps the layer to its comm-mode byte through CommModes. An unknown layer throws before
    // anything is written.
    const auto mode = std::find_if(CommModes.begin(), CommModes.end(),
                                   [layer](const auto& entry) { return entry.first == layer; });
    if (mode == CommModes.end())
        throw UnsupportedLayerException();
    propWrite(CEmiServerObject, PidCommMode, {mode->second});
    // Layer none is not verified. The layer the interface reports afterwards is returned instead.
    if (layer == LayerNone)
        return readLayer();
    verifyLayer(layer, "Layer was not written");
    return layer;
}

unsigned int LocalDeviceManagementEmiC::readLayer()
{
    // The reverse lookup of writeLayer. A byte missing from CommModes throws
    // UnsupportedLayerException.
    const unsigned char byte = propReadByte(CEmiServerObject, PidCommMode);
    const auto mode = std::find_if(CommModes.begin(), CommModes.end(),
                                   [byte](const auto& entry) { return entry.second == byte; });
    if (mode == CommModes.end())
        throw UnsupportedLayerException();
    return mode->first;
}

unsigned int LocalDeviceManagementEmiC::readSupportedLayers()
{
    // Bits 0 to 3 map to link, busmonitor, raw and transport local, and other bits are ignored.
    // Example: 0x0005 gives LayerLink | LayerRaw.
    const unsigned short modes = propReadWord(CEmiServerObject, PidCommModesSupported);
    unsigned int layers = 0;
    if (modes & 0x01)
        layers |= LayerLink;
    if (modes & 0x02)
        layers |= LayerBusmonitor;
    if (modes & 0x04)
        layers |= LayerRaw;
    if (modes & 0x08)
        layers |= LayerTransportLocal;
    return layers;
}

unsigned int LocalDeviceManagementEmiC::readMaskVersion()
{
    return propReadWord(DeviceObject, PidDeviceDescriptor);
}

unsigned short LocalDeviceManagementEmiC::readMediaTypes()
{
    return propReadWord(CEmiServerObject, PidMediumType);
}

void LocalDeviceManagementEmiC::writeIndividualAddress(unsigned int address)
{
    // The address is split across two one-byte properties: 0x1105 writes subnet 0x11, then device
    // 0x05. Verification runs only after both writes.
    propWrite(DeviceObject, PidSubnetAddress, {static_cast<unsigned char>((address >> 8) & 0xFF)});
    propWrite(DeviceObject, PidDeviceAddress, {static_cast<unsigned char>(address & 0xFF)});
    verifyIndividualAddress(address, "Individual address was not written");
}

unsigned int LocalDeviceManagementEmiC::readIndividualAddress()
{
    const unsigned int high = propReadByte(DeviceObject, PidSubnetAddress);
    const unsigned int low = propReadByte(DeviceObject, PidDeviceAddress);
    // Rebuilds the address from the two bytes: 0x11 * 256 + 0x05 = 0x1105.
    return high * 256 + low;
}

void LocalDeviceManagementEmiC::writePlDomainAddress(unsigned int address)
{
    // The two bytes go big-endian through wordBytes, so only the low 16 bits of address are
    // written.
    propWrite(DeviceObject, PidDomainAddress, wordBytes(address));
    verifyPlDomainAddress(address, "PL domain address was not written");
}

unsigned int LocalDeviceManagementEmiC::readPlDomainAddress()
{
    return propReadWord(DeviceObject, PidDomainAddress);
}

void LocalDeviceManagementEmiC::writeRfDomainAddress(const Bytes& address)
{
    // Any Poco::Exception from the write or from the verification leads to the mask version check.
    try {
        propWrite(DeviceObject, PidRfDomainAddress, address);
        verifyRfDomainAddress(address, "Rf domain address was not written");
    } catch (const Poco::Exception&) {
        rfDomainAddressFallback(std::current_exception(), "Use workaround write RF domain address via PID_DOMAIN_ADDRESS.",
                                [this, &address] {
                                    propWrite(DeviceObject, PidDomainAddress, address);
                                    verifyRfDomainAddress(address, "Rf domain address was not written");
                                });
    }
}

Bytes LocalDeviceManagementEmiC::readRfDomainAddress()
{
    try {
        // The RF domain address is read as one 6-byte element.
        return propRead(DeviceObject, PidRfDomainAddress, 6);
    } catch (const Poco::Exception&) {
        return rfDomainAddressFallback(std::current_exception(),
                                       "Use workaround read RF domain address via PID_DOMAIN_ADDRESS.",
                                       [this] { return propRead(DeviceObject, PidDomainAddress, 6); });
    }
}

void LocalDeviceManagementEmiC::writeSerialNumber(const Bytes& serialNumber)
{
    propWrite(DeviceObject, PidSerialNumber, serialNumber);
    verifySerialNumber(serialNumber, "Serial number was not written");
}

Bytes LocalDeviceManagementEmiC::readSerialNumber()
{
    return propRead(DeviceObject, PidSerialNumber, 6);
}

void LocalDeviceManagementEmiC::writeErrorFlags(unsigned int flags)
{
    // Only the low byte is written, and higher bits of flags are dropped.
    propWrite(DeviceObject, PidErrorFlags, {static_cast<unsigned char>(flags & 0xFF)});
    verifyErrorFlags(flags, "Error flags was not written");
}

unsigned int LocalDeviceManagementEmiC::readErrorFlags()
{
    return propReadByte(DeviceObject, PidErrorFlags);
}

void LocalDeviceManagementEmiC::writeAddressTableLength(unsigned int)
{
    // cEMI has no address table length property, so unsupported reports that.
    unsupported("Address table length is not supported in cEMI");
}

unsigned int LocalDeviceManagementEmiC::readAddressTableLength()
{
    unsupported("Address table length is not supported in cEMI");
}

void LocalDeviceManagementEmiC::writeIndividualAddressKnxNetIp(unsigned short address)
{
    propWrite(KnxNetIpObject, PidKnxIndividualAddress, wordBytes(address));
    verifyIndividualAddressKnxNetIp(address, "Individual address was not written");
}

unsigned short LocalDeviceManagementEmiC::readIndividualAddressKnxNetIp()
{
    return propReadWord(KnxNetIpObject, PidKnxIndividualAddress);
}

void LocalDeviceManagementEmiC::writeAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses)
{
    // The interface reports the number of entries in one byte: a longer list could never be read
    // back, so it is refused before anything is written.
    if (addresses.size() > 255)
        throw WriteLocalDeviceMgmtException(
            fmt::format("Too many additional individual addresses ({}, at most 255)", addresses.size()));
    Bytes data;
    for (unsigned short address : addresses) {
        const Bytes bytes = wordBytes(address);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    // Element size 2 fits 5 addresses per request, starting at element 1. Element 0 is not written
    // here.
    propWriteElements(KnxNetIpObject, PidAdditionalIndividualAddresses, data,
                      static_cast<unsigned int>(addresses.size()), 2);
    verifyAdditionalIndividualAddresses(addresses, "Additional individual addresses was not written");
}

std::vector<unsigned short> LocalDeviceManagementEmiC::readAdditionalIndividualAddresses()
{
    // Reads element 0 at start index 0 with element size 2, and takes its second byte as the entry
    // count. A count of 0 sends no further request.
    const Bytes header = propRead(KnxNetIpObject, PidAdditionalIndividualAddresses, 1, 0, 2);
    const unsigned int count = readByteAt(header, 1);
    const Bytes data = propReadElements(KnxNetIpObject, PidAdditionalIndividualAddresses, count, 2);
    std::vector<unsigned short> addresses;
    for (unsigned int i = 0; i < count; ++i)
        addresses.push_back(readUInt16BigEndian(data, i));
    return addresses;
}

void LocalDeviceManagementEmiC::writeAdditionalIndividualAddress(unsigned short index, unsigned short address)
{
    // index is zero-based, and the +1 skips element 0. Nothing is read back.
    propWrite(KnxNetIpObject, PidAdditionalIndividualAddresses, wordBytes(address), 1,
              static_cast<unsigned short>(index + 1));
}

Bytes LocalDeviceManagementEmiC::readMacAddress()
{
    return propRead(KnxNetIpObject, PidMacAddress, 6);
}

void LocalDeviceManagementEmiC::writeDeviceName(const std::string& name)
{
    std::string latin1 = toLatin1(name);
    // Pads with zero bytes up to 30, or cuts longer Latin-1 text to 30 bytes.
    latin1.resize(DeviceNameLength, '\0');
    propWriteElements(KnxNetIpObject, PidFriendlyName, Bytes(latin1.begin(), latin1.end()), DeviceNameLength, 1);
    verifyDeviceName(name, "Device name was not written");
}

std::string LocalDeviceManagementEmiC::readDeviceName()
{
    const Bytes bytes = propReadElements(KnxNetIpObject, PidFriendlyName, DeviceNameLength, 1);
    // Stops at the first zero byte. A name filling all 30 bytes has none and is taken whole.
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    return toUtf8(std::string(bytes.begin(), end));
}

void LocalDeviceManagementEmiC::writeProgrammingMode(bool on)
{
    // Read-modify-write: setProgrammingModeBit works on the status byte just read, so the other
    // bits written back are the ones the device reported.
    const unsigned char status = knx::setProgrammingModeBit(propReadByte(DeviceObject, PidProgMode), on);
    propWrite(DeviceObject, PidProgMode, {status});
    // The whole status byte is compared, not only the programming mode bit.
    if (propReadByte(DeviceObject, PidProgMode) != status)
        throw WriteLocalDeviceMgmtException("Device status was not written");
}

bool LocalDeviceManagementEmiC::readProgrammingMode()
{
    return knx::getProgrammingModeBit(propReadByte(DeviceObject, PidProgMode));
}

void LocalDeviceManagementEmiC::writeManufacturerId(unsigned short id)
{
    // Sent big-endian through wordBytes as one 2-byte element.
    propWrite(DeviceObject, PidManufacturerId, wordBytes(id));
    verifyManufacturerId(id, "Manufacturer id was not written");
}

unsigned short LocalDeviceManagementEmiC::readManufacturerId()
{
    return propReadWord(DeviceObject, PidManufacturerId);
}

unsigned short LocalDeviceManagementEmiC::readMaxApduLength()
{
    return propReadWord(DeviceObject, PidMaxApduLength);
}

}  // namespace vormek::access
