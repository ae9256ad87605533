/*
 * Serves local device management for EMI1 interfaces by reading and writing the interface's
 * memory. readMemory sends PC_GetValue_Req and accepts only a PC_GetValue_Con for the same address
 * with exactly the requested number of bytes; writeMemory sends PC_SetValue_Req without waiting
 * for anything. Each write is therefore followed by a read-back through the base class's verify*
 * checks. Layers are stored as bytes at LayerAddress and mapped through LayerBytes in both
 * directions; writeLayer gets one retry. Properties EMI1 lacks throw
 * UnsupportedLocalDeviceMgmtPropertyException.
 */
#include "access/ldm/LocalDeviceManagementEmi1.h"

#include "access/core/CheckedRead.h"
#include "access/core/Exception.h"
#include "access/core/KnxPort.h"
#include "access/core/KnxTelegramWait.h"
#include "access/ip/details/ByteOrder.h"
#include "connector/QueueConnector.h"
#include "knx/cemi/PC_Value.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

namespace vormek::access {

namespace {

using Bytes = std::vector<unsigned char>;

// How long readMemory waits for the PC_GetValue_Con.
constexpr unsigned int ConfirmationTimeoutMs = 1000;
// Total attempts, so a failed layer write is tried once more before its error is rethrown.
constexpr int LayerWriteAttempts = 2;
// Pause between the first and second layer write attempts.
constexpr std::chrono::milliseconds LayerRetryPause{50};

// The interface's memory map.
constexpr unsigned short MaskVersionAddress = 0x004E;
constexpr unsigned short LayerAddress = 0x0060;
constexpr unsigned short PlDomainAddress = 0x0102;
constexpr unsigned short ManufacturerIdAddress = 0x0104;
constexpr unsigned short ErrorFlagsAddress = 0x010D;
constexpr unsigned short AddressTableLengthAddress = 0x0116;
constexpr unsigned short IndividualAddressAddress = 0x0117;

// Layer codes and the layer bytes at LayerAddress that select them.
constexpr std::array<std::pair<unsigned int, unsigned char>, 4> LayerBytes{{
    {LayerLink, 0x12},
    {LayerBusmonitor, 0x90},
    {LayerTransport, 0x96},
    {LayerApplication, 0x1E},
}};

Poco::Logger& logger()
{
    // The function-local static is looked up once, on first use.
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManagementEmi1");
    return instance;
}

Bytes wordBytes(unsigned int value)
{
    // High byte first. For example 0x1105 gives {0x11, 0x05}; bits above 16 are dropped.
    return {static_cast<unsigned char>((value >> 8) & 0xFF), static_cast<unsigned char>(value & 0xFF)};
}

}  // namespace

LocalDeviceManagementEmi1::LocalDeviceManagementEmi1(KnxPort& port)
    : LocalDeviceManagement(port)
{
}

Bytes LocalDeviceManagementEmi1::readMemory(unsigned short address, unsigned char length)
{
    // The receive queue is set up before the request is sent and kept for the wait.
    connector::ScopedQueueConnectorRxQueue queue(port());

    knx::cemi::PC_GetValue_Req request;
    request.setLength(length);
    request.setAddress(address);
    sendTelegram(request);

    knx::cemi::PC_GetValue_Con confirmation;
    waitForKnxPacket(queue, confirmation, ConfirmationTimeoutMs);
    // A confirmation for another address or with a different payload size is rejected. For
    // example, a two-byte read answered with one byte throws InvalidTelegramException.
    if (!confirmation.isValid() || confirmation.getAddress() != address || confirmation.getPayload().size() != length)
        throw InvalidTelegramException();
    return confirmation.getPayload();
}

unsigned char LocalDeviceManagementEmi1::readMemoryByte(unsigned short address)
{
    return readByteAt(readMemory(address, 1), 0);
}

unsigned short LocalDeviceManagementEmi1::readMemoryWord(unsigned short address)
{
    // The two bytes are read big-endian, matching wordBytes on write.
    return readUInt16BigEndian(readMemory(address, 2), 0);
}

void LocalDeviceManagementEmi1::writeMemory(unsigned short address, const Bytes& data)
{
    knx::cemi::PC_SetValue_Req request;
    // The length is cast to one byte; every caller here passes one or two bytes.
    request.setLength(static_cast<unsigned char>(data.size()));
    request.setAddress(address);
    request.setPayload(data);
    sendTelegram(request);
}

unsigned int LocalDeviceManagementEmi1::writeLayer(unsigned int layer)
{
    // A layer without an entry in LayerBytes, such as LayerRaw, throws before any telegram is
    // sent.
    const auto entry = std::find_if(LayerBytes.begin(), LayerBytes.end(),
                                    [layer](const auto& candidate) { return candidate.first == layer; });
    if (entry == LayerBytes.end())
        throw UnsupportedLayerException();
    for (int failures = 0;;) {
        try {
            writeMemory(LayerAddress, {entry->second});
            verifyLayer(layer, "Layer was not written");
            return layer;
        } catch (const Poco::Exception& e) {
            if (logger().warning())
                logger().warning(fmt::format("writeLayer, {}", e.displayText()), __FILE__, __LINE__);
            // At the second failure the current exception is rethrown unchanged; after the first,
            // the loop sleeps and tries again.
            if (++failures == LayerWriteAttempts) {
                if (logger().error())
                    logger().error("MaxLinkLayerRetries reached", __FILE__, __LINE__);
                throw;
            }
            if (logger().warning())
                logger().warning("Retry writeLayer", __FILE__, __LINE__);
            std::this_thread::sleep_for(LayerRetryPause);
        }
    }
}

unsigned int LocalDeviceManagementEmi1::readLayer()
{
    // A layer byte that has no entry in LayerBytes throws UnsupportedLayerException instead of
    // returning a code.
    const unsigned char byte = readMemoryByte(LayerAddress);
    const auto entry = std::find_if(LayerBytes.begin(), LayerBytes.end(),
                                    [byte](const auto& candidate) { return candidate.second == byte; });
    if (entry == LayerBytes.end())
        throw UnsupportedLayerException();
    return entry->first;
}

unsigned int LocalDeviceManagementEmi1::readSupportedLayers()
{
    unsupported("Read supported layers is not supported in EMI1");
}

unsigned int LocalDeviceManagementEmi1::readMaskVersion()
{
    // The mask version is read as a big-endian word.
    return readMemoryWord(MaskVersionAddress);
}

unsigned short LocalDeviceManagementEmi1::readMediaTypes()
{
    unsupported("Media types is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeIndividualAddress(unsigned int address)
{
    // The check below compares the full unsigned int. An address above 0xFFFF is written
    // truncated, so its read-back differs and the check throws.
    writeMemory(IndividualAddressAddress, wordBytes(address));
    verifyIndividualAddress(address, "Individual address was not written");
}

unsigned int LocalDeviceManagementEmi1::readIndividualAddress()
{
    return readMemoryWord(IndividualAddressAddress);
}

void LocalDeviceManagementEmi1::writePlDomainAddress(unsigned int address)
{
    writeMemory(PlDomainAddress, wordBytes(address));
    verifyPlDomainAddress(address, "Domain address was not written");
}

unsigned int LocalDeviceManagementEmi1::readPlDomainAddress()
{
    return readMemoryWord(PlDomainAddress);
}

// The properties from here down to readProgrammingMode have no EMI1 memory location and only
// throw.
void LocalDeviceManagementEmi1::writeRfDomainAddress(const Bytes&)
{
    unsupported("RF domain address is not supported in EMI1");
}

Bytes LocalDeviceManagementEmi1::readRfDomainAddress()
{
    unsupported("RF domain address is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeSerialNumber(const Bytes&)
{
    unsupported("Serial Number is not supported in EMI1");
}

Bytes LocalDeviceManagementEmi1::readSerialNumber()
{
    unsupported("Serial Number is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeErrorFlags(unsigned int flags)
{
    // Only the low byte is written. For example 0x1FF stores 0xFF, reads back as 0xFF and fails
    // the check against 0x1FF.
    writeMemory(ErrorFlagsAddress, {static_cast<unsigned char>(flags & 0xFF)});
    verifyErrorFlags(flags, "Error flags was not written");
}

unsigned int LocalDeviceManagementEmi1::readErrorFlags()
{
    return readMemoryByte(ErrorFlagsAddress);
}

void LocalDeviceManagementEmi1::writeAddressTableLength(unsigned int length)
{
    // The same single-byte store as the error flags, so a length above 0xFF fails its read-back
    // check.
    writeMemory(AddressTableLengthAddress, {static_cast<unsigned char>(length & 0xFF)});
    verifyAddressTableLength(length, "Address table length was not written");
}

unsigned int LocalDeviceManagementEmi1::readAddressTableLength()
{
    return readMemoryByte(AddressTableLengthAddress);
}

void LocalDeviceManagementEmi1::writeIndividualAddressKnxNetIp(unsigned short)
{
    unsupported("KNXNet/IP individual address is not supported in EMI1");
}

unsigned short LocalDeviceManagementEmi1::readIndividualAddressKnxNetIp()
{
    unsupported("KNXNet/IP individual address is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeAdditionalIndividualAddresses(const std::vector<unsigned short>&)
{
    unsupported("KNXNet/IP additional individual addresses is not supported in EMI1");
}

std::vector<unsigned short> LocalDeviceManagementEmi1::readAdditionalIndividualAddresses()
{
    unsupported("KNXNet/IP additional individual addresses is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeAdditionalIndividualAddress(unsigned short, unsigned short)
{
    unsupported("KNXNet/IP additional individual addresses is not supported in EMI1");
}

Bytes LocalDeviceManagementEmi1::readMacAddress()
{
    unsupported("MAC address is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeDeviceName(const std::string&)
{
    unsupported("Device name  is not supported in EMI1");
}

std::string LocalDeviceManagementEmi1::readDeviceName()
{
    unsupported("Device name is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeProgrammingMode(bool)
{
    unsupported("Programming mode is not supported in EMI1");
}

bool LocalDeviceManagementEmi1::readProgrammingMode()
{
    unsupported("Programming mode is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeManufacturerId(unsigned short id)
{
    // Only one byte is stored for the manufacturer id, so a larger id is refused before any
    // telegram is sent.
    if (id > 0xFF)
        throw WriteLocalDeviceMgmtException("System 1 supports only one byte manufacturer id");
    writeMemory(ManufacturerIdAddress, {static_cast<unsigned char>(id)});
    verifyManufacturerId(id, "Manufacturer id was not written");
}

unsigned short LocalDeviceManagementEmi1::readManufacturerId()
{
    return readMemoryByte(ManufacturerIdAddress);
}

}  // namespace vormek::access
