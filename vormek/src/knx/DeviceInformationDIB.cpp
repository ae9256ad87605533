/*
 * Registers the DIB fields in wire order and converts the stored Latin-1 friendly name to UTF-8 on
 * demand.
 */
#include "knx/DeviceInformationDIB.h"

#include <Poco/Latin1Encoding.h>
#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>

namespace vormek::knx {

DeviceInformationDIB::DeviceInformationDIB()
{
    addFormatter(&_structureLength);
    addFormatter(&_descriptionType);
    addFormatter(&_medium);
    addFormatter(&_deviceStatus);
    addFormatter(&_individualAddress);
    addFormatter(&_projectInstallationId);
    addFormatter(&_serialNumber);
    addFormatter(&_multicastAddress);
    addFormatter(&_macAddress);
    addFormatter(&_friendlyName);
    DeviceInformationDIB::setDefaults();
}

void DeviceInformationDIB::setDefaults()
{
    // Only the two header bytes are reset; device data read or set earlier is kept.
    _structureLength.setValue(StructureLength);
    _descriptionType.setValue(DescriptionType);
}

std::string DeviceInformationDIB::getFriendlyName() const
{
    Poco::Latin1Encoding latin1;
    Poco::UTF8Encoding utf8;
    // A Latin-1 byte above 0x7F becomes two UTF-8 bytes, e.g. 0xE9 becomes 0xC3 0xA9; '?' replaces
    // any byte that cannot be converted.
    Poco::TextConverter converter(latin1, utf8, '?');
    std::string text;
    converter.convert(_friendlyName.getValue(), text);
    return text;
}

}  // namespace vormek::knx
