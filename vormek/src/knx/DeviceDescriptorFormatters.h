// Payloads of the device descriptor service. A response carries its descriptor as raw bytes
// (a greedy field); the caller decodes those again as the type it asked for, e.g. type 0 (mask
// version). The descriptor type itself travels in the APCI data bits.
#pragma once

#include "knx/Formatter.h"
#include "knx/WordFormatter.h"

#include <memory>
#include <vector>

namespace vormek::knx {

class DeviceDescriptor_Response_Formatter : public Formatter
{
public:
    DeviceDescriptor_Response_Formatter();

    // Installs the formatter of the descriptor, replacing the previous one as the only child.
    void setDescriptorFormatter(const std::shared_ptr<AbstractFormatter>& descriptor);
    const std::shared_ptr<AbstractFormatter>& getDescriptorFormatter() const { return _descriptor; }

    // The descriptor encoded; Poco::Exception "Formatter for descriptor not set" without one.
    std::vector<unsigned char> getDescriptor() const;

private:
    std::shared_ptr<AbstractFormatter> _descriptor;
};

// Descriptor type 0: the 16-bit mask version.
class DeviceDescriptorType0_Formatter : public WordFormatter
{
};

}  // namespace vormek::knx
