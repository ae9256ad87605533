/*
 * Reads one block of device memory as the child of another service. The constructor shares the
 * parent's port and copies its inputs over the defaults. call stores the target, address and count
 * and runs. check bounds the inputs, and execute sends the A_Memory_Read and refuses any answer
 * that is not exactly for the asked address, count and bytes.
 */
#include "services/MemoryRead.h"

#include "knx/ApplicationScaffolds.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "services/Transaction.h"

#include <fmt/format.h>

namespace vormek::services {

namespace {

const std::string ServiceName = "MemoryRead";

unsigned char numberInput(const Service& service)
{
    return service.getProperty(keys::InputNumber).convert<unsigned char>();
}

}  // namespace

MemoryRead::MemoryRead(const Service& parent) : DeviceService(parent.servicePortPtr())
{
    setProperty(keys::ServiceType, ServiceName);
    setProperty(keys::InputAddress, 0U);
    setProperty(keys::InputNumber, static_cast<unsigned char>(1));
    memory::writeOutputDefaults(*this);
    // This runs last so that the parent's inputs override the defaults set above.
    copyInputs(parent, *this);
}

bool MemoryRead::call(unsigned short individualAddress, unsigned int address, unsigned char number)
{
    setIndividualAddress(individualAddress);
    setProperty(keys::InputAddress, address);
    setProperty(keys::InputNumber, number);
    return run();
}

void MemoryRead::check()
{
    DeviceService::check();
    memory::checkAddress(*this, ServiceName);
    const unsigned int maxNumber = memory::maxBlockLength(*this);
    const unsigned int number = numberInput(*this);
    // For example, with a usable APDU of 15 bytes the limit is 12, so a number of 13 or 0 is
    // refused.
    if (number == 0 || number > maxNumber)
        throw InvalidInputParameterException(
            fmt::format("{}: {} (number={}, min=1 max={})", ServiceName, keys::InputNumber, number, maxNumber));
}

bool MemoryRead::execute()
{
    // This returns the address narrowed to 16 bits and throws again if it exceeds 0xFFFF.
    const unsigned short address = memory::checkAddress(*this, ServiceName);
    const unsigned char number = numberInput(*this);

    knx::Memory_Read_Scaffold request;
    // The frame's defaults clear the APCI data bits, so the count goes in after them.
    prepareFrame(request);
    request.setApciData(number);
    request.getPayloadFormatter().setAddress(address);
    memory::exchange(*this, request, RequestEffect::Reads);

    memory::checkAccepted(*this, address);
    // checkAccepted only refuses a count of 0, so without this test an answer with fewer bytes
    // than asked would pass.
    if (getProperty(keys::OutputNumber).extract<unsigned char>() != number)
        throw DeviceErrorException("Number mismatch");
    // The count says how many bytes the answer claims; only the bytes it carries are ever read.
    memory::checkDataLength(*this);
    return true;
}

unsigned int MemoryRead::ServiceOutput::getAddress() const
{
    return get<unsigned int>(keys::OutputAddress);
}

}  // namespace vormek::services
