/*
 * Identifies a device over a connection. It refuses a protected device, then compares element 1 of
 * the identification property with PropertyReference, and on a match takes the id and variant from
 * element 2. The memory block, compared with MemoryReference, is read only when the property path
 * failed on the device's side, not when element 1 names another device. Failures elsewhere are
 * thrown on by readOrSkip, and the outcome lies in _state, _deviceId and _deviceVariant.
 */
#include "services/procedures/ReadDeviceId.h"

#include "services/DeviceDescriptorType0Read.h"
#include "services/DeviceFailure.h"
#include "services/MemoryRead.h"
#include "services/PropertyValueRead.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::services::procedures {

namespace {

constexpr unsigned short ProtectedMaskVersion = 0xFFFF;
// Element 2 of the identification property: bytes 2 and 3 the device id (most significant
// first), byte 4 the variant.
constexpr std::size_t DeviceIdEnd = 4;
constexpr std::size_t VariantIndex = 4;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.services.procedures.ReadDeviceId");
    return instance;
}

void logSkipped(const char* path, const std::string& reason)
{
    // The debug level is checked first, so the text is only formatted when it will be logged.
    if (logger().debug())
        logger().debug(fmt::format("Device not identified by {}: {}", path, reason));
}

// Runs a connection-oriented read of the device; false when it failed on the device's side
// (logged as the reason why the path does not identify the device). Any other failure is thrown on.
template <typename Read>
bool readOrSkip(const char* path, Read&& read)
{
    try {
        read();
        return true;
    } catch (const Poco::Exception& e) {
        // true because this service always reads connection-oriented.
        if (!isDeviceFailure(e, true))
            throw;
        logSkipped(path, e.displayText());
        return false;
    }
}

}  // namespace

// Compared as whole vectors, so an answer of another length does not match either.
const ReadDeviceId::Bytes ReadDeviceId::PropertyReference{0x4B, 0x49, 0x56, 0x6F, 0x2D, 0x4D, 0x6F, 0x64, 0x75, 0x6C};
const ReadDeviceId::Bytes ReadDeviceId::MemoryReference{0x4B, 0x56, 0x35, 0x41, 0x78, 0x01};

ReadDeviceId::ReadDeviceId(std::shared_ptr<ServicePort> port) : DeviceService(std::move(port))
{
    setProperty(keys::ServiceType, std::string("ReadDeviceId"));
    setConnectionOriented(true);
}

bool ReadDeviceId::call(unsigned short individualAddress)
{
    setIndividualAddress(individualAddress);
    return run();
}

bool ReadDeviceId::execute()
{
    // Reset first, so a run that throws or does not identify the device reports no earlier result.
    _state = StateNotIdentified;
    _deviceId = 0;
    _deviceVariant = 0;
    // Set again at each run, not only in the constructor.
    setConnectionOriented(true);

    checkNotProtected();
    // OtherDevice skips the memory path: the device answered with another reference.
    if (identifyByProperty() == PropertyAnswer::Failed)
        identifyByMemory();
    // true even when not identified; the outcome is in _state.
    return true;
}

void ReadDeviceId::checkNotProtected()
{
    DeviceDescriptorType0Read descriptor(*this);
    descriptor.call(getIndividualAddress());
    if (descriptor.output().getMaskVersion() == ProtectedMaskVersion)
        throw NegativeResponseDeviceProtectedException();
}

ReadDeviceId::PropertyAnswer ReadDeviceId::identifyByProperty()
{
    const std::optional<Bytes> reference = readIdProperty(1);
    if (!reference)
        return PropertyAnswer::Failed;
    if (*reference != PropertyReference)
        return PropertyAnswer::OtherDevice;

    const std::optional<Bytes> element = readIdProperty(2);
    if (!element)
        return PropertyAnswer::Failed;
    // Only the id bytes make the device identified; without them the memory path has its turn.
    if (element->size() < DeviceIdEnd) {
        logSkipped("property", fmt::format("element 2 holds {} bytes, no device id", element->size()));
        return PropertyAnswer::Failed;
    }
    // For example, element {a, b, 0x12, 0x34, 0x05} gives id 0x1234 and variant 5; with only four
    // bytes the variant is 0.
    _deviceId = static_cast<unsigned short>((*element)[2] << 8 | (*element)[3]);
    _deviceVariant = element->size() > VariantIndex ? (*element)[VariantIndex] : 0;
    _state = StateIdentified;
    return PropertyAnswer::Identified;
}

void ReadDeviceId::identifyByMemory()
{
    MemoryRead read(*this);
    // The reference's size is the byte count, so a matching answer can equal it.
    if (!readOrSkip("memory", [&] {
            read.call(getIndividualAddress(), IdMemoryAddress, static_cast<unsigned char>(MemoryReference.size()));
        }))
        return;
    if (read.output().getData() != MemoryReference) {
        logSkipped("memory", "the identification block differs");
        return;
    }
    _deviceId = MemoryIdentifiedDeviceId;
    _deviceVariant = 0;
    _state = StateIdentified;
}

// Returns nullopt only for a failure on the device's side; other failures are thrown.
std::optional<ReadDeviceId::Bytes> ReadDeviceId::readIdProperty(unsigned short startIndex)
{
    PropertyValueRead read(*this);
    if (!readOrSkip("property", [&] { read.call(getIndividualAddress(), IdObjectIndex, IdPropertyId, 1, startIndex); }))
        return std::nullopt;
    return read.output().getData();
}

}  // namespace vormek::services::procedures
