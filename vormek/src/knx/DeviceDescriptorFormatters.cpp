/*
 * Holds the device descriptor response as one replaceable child formatter. That child is a greedy
 * byte field until setDescriptorFormatter installs another, and getDescriptor reads the descriptor
 * back by encoding it.
 */
#include "knx/DeviceDescriptorFormatters.h"

#include "knx/GreedyFormatter.h"

#include <Poco/Exception.h>

namespace vormek::knx {

DeviceDescriptor_Response_Formatter::DeviceDescriptor_Response_Formatter()
{
    setDescriptorFormatter(std::make_shared<GreedyFormatter>());
}

void DeviceDescriptor_Response_Formatter::setDescriptorFormatter(const std::shared_ptr<AbstractFormatter>& descriptor)
{
    // The old child is removed first, so at most one descriptor formatter is registered; a null
    // argument leaves none, and getDescriptor then throws.
    if (_descriptor)
        removeFormatter(_descriptor.get());
    _descriptor = descriptor;
    if (_descriptor)
        addFormatter(_descriptor.get());
}

std::vector<unsigned char> DeviceDescriptor_Response_Formatter::getDescriptor() const
{
    if (!_descriptor)
        throw Poco::Exception("Formatter for descriptor not set");
    std::vector<unsigned char> bytes;
    _descriptor->encode(bytes);
    return bytes;
}

}  // namespace vormek::knx
