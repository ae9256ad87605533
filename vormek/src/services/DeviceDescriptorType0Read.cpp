#include "services/DeviceDescriptorType0Read.h"

#include "knx/ApplicationScaffolds.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "services/Transaction.h"

namespace vormek::services {

namespace {

constexpr unsigned char DescriptorType0 = 0x00;
// The descriptor type by which a device answers that it cannot give the one asked for.
constexpr unsigned char DescriptorTypeError = 0x3F;

// The mask version in the descriptor bytes; DeviceErrorException when they hold no 16-bit word.
unsigned short readMaskVersion(const std::vector<unsigned char>& descriptor)
{
    knx::DeviceDescriptorType0_Formatter maskVersion;
    bool valid = false;
    try {
        valid = descriptor.size() >= static_cast<std::size_t>(maskVersion.size()) && maskVersion.decode(descriptor) > 0
            && maskVersion.isValid();
    } catch (const Poco::Exception&) {
        valid = false;
    }
    if (!valid)
        throw DeviceErrorException("DeviceDescriptor is invalid");
    return maskVersion.getValue();
}

}  // namespace

DeviceDescriptorType0Read::DeviceDescriptorType0Read(std::shared_ptr<ServicePort> port)
    : DeviceService(std::move(port))
{
    writeDefaults();
}

DeviceDescriptorType0Read::DeviceDescriptorType0Read(const Service& parent) : DeviceService(parent.servicePortPtr())
{
    writeDefaults();
    copyInputs(parent, *this);
}

void DeviceDescriptorType0Read::writeDefaults()
{
    setProperty(keys::ServiceType, std::string("DeviceDescriptorType0Read"));
    setProperty(keys::OutputMaskVersion, static_cast<unsigned short>(0));
}

bool DeviceDescriptorType0Read::call(unsigned short individualAddress)
{
    setIndividualAddress(individualAddress);
    return run();
}

bool DeviceDescriptorType0Read::execute()
{
    knx::DeviceDescriptor_Read_Scaffold request;
    prepareFrame(request);
    // The frame's defaults clear the APCI data bits, so the type goes in after them.
    request.setApciData(DescriptorType0);

    knx::DeviceDescriptor_Response_Scaffold response;
    sendRequestWaitResponse(*this, request, response);

    const unsigned char type = response.getApciData();
    if (type == DescriptorTypeError)
        throw NegativeResponseException("Get DeviceDescriptorType::Error");
    if (type != DescriptorType0)
        throw DeviceErrorException("DeviceDescriptorType mismatch");
    setProperty(keys::OutputMaskVersion, readMaskVersion(response.getPayloadFormatter().getDescriptor()));
    return true;
}

unsigned short DeviceDescriptorType0Read::ServiceOutput::getMaskVersion() const
{
    return get<unsigned short>(keys::OutputMaskVersion);
}

}  // namespace vormek::services
