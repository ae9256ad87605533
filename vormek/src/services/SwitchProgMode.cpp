/*
 * Switches a device's programming mode by reading its programming-mode byte, changing bit 0 and
 * writing the byte back the same way it was read. execute first resolves the realisation type,
 * through a device descriptor read when the mask version is asked for. readCurrent then reads by
 * property or by memory, and in the unknown case it moves to memory only when the property read
 * failed on the device's side. The write adds parity only for memory. The way that worked is
 * stored in "input.RealisationType" only after the write returns.
 */
#include "services/SwitchProgMode.h"

#include "knx/MaskVersion.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/DeviceFailure.h"
#include "services/MemoryRead.h"
#include "services/MemoryWrite.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <bitset>

namespace vormek::services {

namespace {

// The mask version for which realisationFromMaskVersion throws
// NegativeResponseDeviceProtectedException instead of mapping it.
constexpr unsigned short ProtectedMaskVersion = 0xFFFF;
constexpr unsigned char ProgModeBit = 0x01;
constexpr unsigned char ParityBit = 0x80;

Poco::Logger& logger()
{
    // A function-local static, so the logger is looked up once, on the first call.
    static Poco::Logger& instance = Poco::Logger::get("vormek.service.SwitchProgMode");
    return instance;
}

}  // namespace

SwitchProgMode::SwitchProgMode(std::shared_ptr<ServicePort> port) : DeviceService(std::move(port))
{
    setProperty(keys::ServiceType, std::string("SwitchProgMode"));
    // Defaults so the inputs exist before any call: programming mode off, and the way left to
    // probing.
    setProperty(keys::InputEnableProgMode, false);
    setRealisationType(RealisationUnknown);
}

bool SwitchProgMode::call(unsigned short individualAddress, bool enableProgMode, unsigned int realisationType)
{
    setIndividualAddress(individualAddress);
    setProperty(keys::InputEnableProgMode, enableProgMode);
    setRealisationType(realisationType);
    return run();
}

unsigned char SwitchProgMode::withParity(unsigned char byte)
{
    // Bit 7 of the input is ignored and recomputed. For example, 0x81 gives data 0x01, which has
    // one set bit, so the result is 0x81; 0x03 has two set bits, so it stays 0x03; 0x07 becomes
    // 0x87.
    const auto data = static_cast<unsigned char>(byte & ~ParityBit);
    return std::bitset<8>(data).count() % 2 == 1 ? static_cast<unsigned char>(data | ParityBit) : data;
}

void SwitchProgMode::check()
{
    DeviceService::check();
    // Values above 3 are refused before execute runs, naming the realisation-type input.
    if (realisationType() > RealisationFromMaskVersion)
        throw InvalidInputParameterException(keys::InputRealisationType);
}

bool SwitchProgMode::execute()
{
    const bool enable = getProperty(keys::InputEnableProgMode).convert<bool>();
    // Kept for the next run only once this one has switched: a failed or cancelled run proves no way.
    unsigned int type = realisationType();
    // The mask-version mapping may give RealisationUnknown, which readCurrent then resolves by
    // probing.
    if (type == RealisationFromMaskVersion)
        type = realisationFromMaskVersion();

    const unsigned char current = readCurrent(type);
    // Only bit 0 changes. For example, 0x80 with enable set becomes 0x81, and 0x81 with enable
    // clear becomes 0x80.
    const auto next = static_cast<unsigned char>((current & ~ProgModeBit) | (enable ? ProgModeBit : 0));

    // type now names the way the read worked, so the byte goes back the same way.
    if (type == RealisationByMemory)
        writeByMemory(withParity(next));
    else
        writeByProperty(next);
    // This is reached only when the write did not throw, so a failed run leaves the input as it
    // was.
    setRealisationType(type);
    return true;
}

unsigned int SwitchProgMode::realisationType() const
{
    return getProperty(keys::InputRealisationType).convert<unsigned int>();
}

void SwitchProgMode::setRealisationType(unsigned int type)
{
    setProperty(keys::InputRealisationType, type);
}

unsigned int SwitchProgMode::realisationFromMaskVersion()
{
    DeviceDescriptorType0Read descriptor(*this);
    descriptor.call(getIndividualAddress());
    const unsigned short maskVersion = descriptor.output().getMaskVersion();
    if (maskVersion == ProtectedMaskVersion)
        throw NegativeResponseDeviceProtectedException();
    return knx::getProgrammingModeAccess(maskVersion);
}

unsigned char SwitchProgMode::readCurrent(unsigned int& type)
{
    // An explicit way is read with no fallback, and its failure ends the run.
    switch (type) {
    case RealisationByProperty: return readByProperty();
    case RealisationByMemory: return readByMemory();
    default: break;
    }
    try {
        const unsigned char current = readByProperty();
        // type is set only after the read succeeded, so it names a way that worked.
        type = RealisationByProperty;
        return current;
    } catch (const Poco::Exception& e) {
        // The device gave no programming-mode byte by property (refused, unanswered, another
        // size): the memory is tried. Any other failure (a cancel, a close, a lost connection, a
        // fault of the interface or the line) tells nothing of the device and is the run's end.
        if (!isDeviceFailure(e, isConnectionOriented()))
            throw;
        // The level is checked first, so the message is only formatted when it will be logged.
        if (logger().information())
            logger().information(fmt::format(
                "Service ReadProgMode propertyBased failed, now try it MemoryMapped. (Error: {})", e.displayText()));
    }
    const unsigned char current = readByMemory();
    type = RealisationByMemory;
    return current;
}

unsigned char SwitchProgMode::readByProperty()
{
    PropertyValueRead read(*this);
    // Reads one element, starting at element 1, of property 54 in object 0.
    read.call(getIndividualAddress(), ProgModeObjectIndex, ProgModePropertyId, 1, ProgModePropertyStartIndex);
    const std::vector<unsigned char> data = read.output().getData();
    // In the unknown case this exception passes through isDeviceFailure in readCurrent before the
    // memory is tried.
    if (data.size() != 1)
        throw DeviceErrorException("Expected data size is 1 (PDT_BITSET8)");
    return data.front();
}

unsigned char SwitchProgMode::readByMemory()
{
    MemoryRead read(*this);
    read.call(getIndividualAddress(), ProgModeMemoryAddress, 1);
    // The read insists on an answer of exactly the one byte asked for.
    return read.output().getData().at(0);
}

void SwitchProgMode::writeByProperty(unsigned char byte)
{
    PropertyValueWrite write(*this);
    write.call(getIndividualAddress(), ProgModeObjectIndex, ProgModePropertyId, 1, ProgModePropertyStartIndex, byte,
               true);
}

void SwitchProgMode::writeByMemory(unsigned char byte)
{
    MemoryWrite write(*this);
    write.call(getIndividualAddress(), ProgModeMemoryAddress, {byte}, false, true);
}

}  // namespace vormek::services
