/*
 * Writes one block of device memory as a child service and, unless told not to, proves the write.
 * execute builds the A_Memory_Write. In verify mode it exchanges the write for the device's
 * A_Memory_Response; otherwise it only sends it and keeps whether it was confirmed, then fills the
 * outputs by reading the range back through a MemoryRead child. Either way the stored outputs are
 * checked for address, count and bytes.
 */
#include "services/MemoryWrite.h"

#include "knx/ApplicationScaffolds.h"
#include "services/MemoryRead.h"
#include "services/ServiceKeys.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "services/Transaction.h"
#include "services/WrittenDataCheck.h"

#include <fmt/format.h>

namespace vormek::services {

namespace {

const std::string ServiceName = "MemoryWrite";

std::vector<unsigned char> dataInput(const Service& service)
{
    return service.getProperty(keys::InputData).extract<std::vector<unsigned char>>();
}

bool flagInput(const Service& service, const std::string& key)
{
    // convert is used rather than extract, so a flag stored as a type other than bool is turned
    // into one.
    return service.getProperty(key).convert<bool>();
}

}  // namespace

MemoryWrite::MemoryWrite(const Service& parent) : DeviceService(parent.servicePortPtr())
{
    setProperty(keys::ServiceType, ServiceName);
    setProperty(keys::InputAddress, 0U);
    // The default is one zero byte, so a run with the defaults passes the lower size bound of 1.
    setProperty(keys::InputData, std::vector<unsigned char>{0x00});
    setProperty(keys::InputVerifyPrincipleWritting, true);
    setProperty(keys::InputDeviceSupportsVerifyMode, false);
    setProperty(keys::InputVerifyResponseData, true);
    memory::writeOutputDefaults(*this);
    writeSecretDataDefault(*this);
    copyInputs(parent, *this);
}

bool MemoryWrite::call(unsigned short individualAddress, unsigned int address, const std::vector<unsigned char>& data,
                       bool deviceSupportsVerifyMode, bool verifyResponseData)
{
    setIndividualAddress(individualAddress);
    setProperty(keys::InputAddress, address);
    setProperty(keys::InputData, data);
    setProperty(keys::InputDeviceSupportsVerifyMode, deviceSupportsVerifyMode);
    setProperty(keys::InputVerifyResponseData, verifyResponseData);
    return run();
}

void MemoryWrite::check()
{
    DeviceService::check();
    memory::checkAddress(*this, ServiceName);
    const unsigned int maxSize = memory::maxBlockLength(*this);
    const std::size_t size = dataInput(*this).size();
    if (size == 0 || size > maxSize)
        throw InvalidInputParameterException(
            fmt::format("{}: {} (data.size={}, min=1 max={})", ServiceName, keys::InputData, size, maxSize));
}

bool MemoryWrite::execute()
{
    const unsigned short address = memory::checkAddress(*this, ServiceName);
    const std::vector<unsigned char> data = dataInput(*this);
    // The size is narrowed to one byte, and check allows at most 63 bytes, so a checked size fits.
    const auto number = static_cast<unsigned char>(data.size());
    const bool verifyMode = flagInput(*this, keys::InputDeviceSupportsVerifyMode);

    knx::Memory_Write_Scaffold request;
    // The frame's defaults clear the APCI data bits, so the count goes in after them.
    prepareFrame(request);
    request.setApciData(number);
    request.getPayloadFormatter().setAddress(address);
    request.getPayloadFormatter().setData(data);

    // This stays true in verify mode, where the device's answer is checked instead of a
    // confirmation.
    bool confirmed = true;
    if (verifyMode)
        memory::exchange(*this, request, RequestEffect::Writes);
    else
        confirmed = sendWrite(getServicePort(), request);

    const bool verifies = flagInput(*this, keys::InputVerifyPrincipleWritting);
    if (verifies) {
        // In verify mode the outputs already hold the device's answer to the write, so no
        // read-back is needed.
        if (!verifyMode)
            readBack(address, number);
        memory::checkAccepted(*this, address);
    }
    // A negatively confirmed write may have reached the device all the same (its acknowledgement on
    // the line may have been lost): only the bytes read back tell.
    if (!verifies || !flagInput(*this, keys::InputVerifyResponseData)) {
        // For example, with verifying off and a negative confirmation, no bytes were compared, so
        // the run ends in WriteOutcomeUnknownException rather than success.
        if (!confirmed)
            throw WriteOutcomeUnknownException(NegativeConfirmException().displayText());
        return true;
    }

    // This is reached only when verifying and the data comparison are both on, whatever the
    // confirmation was, so a matching read-back outweighs a negative confirmation.
    const unsigned char answered = getProperty(keys::OutputNumber).extract<unsigned char>();
    if (answered != number)
        throw DeviceErrorException(fmt::format("Number mismatch, get: {} expected: {}", static_cast<unsigned int>(answered),
                                               static_cast<unsigned int>(number)));
    // Also refuses an answer whose bytes fall short of (or exceed) its own count.
    const auto answeredData = getProperty(keys::OutputData).extract<std::vector<unsigned char>>();
    checkWrittenData(*this, answeredData, data);
    return true;
}

void MemoryWrite::setSecretData(bool secret)
{
    setProperty(keys::InputSecretData, secret);
}

void MemoryWrite::readBack(unsigned short address, unsigned char number)
{
    // The child is built from this service, so it shares the port and takes over this service's
    // inputs.
    MemoryRead read(*this);
    // This copies the child's outputs into this service's own, where checkAccepted and the
    // comparison in execute read them.
    const auto takeOutputs = [&]() {
        setProperty(keys::OutputAddress, read.getProperty(keys::OutputAddress));
        setProperty(keys::OutputNumber, read.getProperty(keys::OutputNumber));
        setProperty(keys::OutputData, read.getProperty(keys::OutputData));
    };
    try {
        read.call(getIndividualAddress(), address, number);
    } catch (const OperationCancelledException&) {
        // The bytes went out before the read-back began.
        throw CancelledAfterWriteException();
    } catch (const ServicesException&) {
        // Nor does a read-back that went unanswered tell whether the device took the bytes.
        takeOutputs();
        rethrowAfterWrite();
    } catch (...) {
        takeOutputs();
        // Any other failure passes on unchanged, after the outputs are taken.
        throw;
    }
    takeOutputs();
}

}  // namespace vormek::services
