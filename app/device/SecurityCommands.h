// SecurityCommands: the numbers of the module's production interface and security object that the
// application speaks to: object types, property ids, command bytes and the production item numbers
// of the device data. Tables of the protocol, shared by the item operations and the procedures.
#pragma once

namespace talvo::production {

constexpr unsigned short ObjectType = 0xC388;
constexpr unsigned short ObjectInstance = 1;
constexpr unsigned short VersionPropertyId = 25;
constexpr unsigned short AuthorizePropertyId = 51;
constexpr unsigned short ItemPropertyId = 53;
// Versions from this one up have the production interface.
constexpr unsigned short InterfaceVersion = 0x0800;

// Authorisation commands (property 51).
constexpr unsigned char SetKeyCommand = 1;
constexpr unsigned char AuthorizeCommand = 2;
constexpr unsigned char EndCommand = 3;

// The production item of the FDSK.
constexpr unsigned short FdskItem = 1;

}  // namespace talvo::production

namespace talvo::security {

constexpr unsigned short ObjectType = 17;
constexpr unsigned short ObjectInstance = 1;
// The object index by which the device data table names the security object.
constexpr unsigned char ObjectIndex = 17;
constexpr unsigned short DescriptionPropertyId = 1;
constexpr unsigned short FdskPropertyId = 250;
constexpr unsigned short LockPropertyId = 201;

// Commands of the FDSK function properties (second data byte).
constexpr unsigned char LockCommand = 1;
constexpr unsigned char WriteCommand = 2;

}  // namespace talvo::security
