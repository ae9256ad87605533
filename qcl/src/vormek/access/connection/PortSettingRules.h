// What the address and port settings of the KNXnet/IP ports can hold. The port dock's settings tree
// checks every edit of these settings before it writes it to the port, so that a value that cannot
// be one is refused where it is typed, rather than taken and failing at the next open:
//
// | setting                                              | holds                                   |
// |------------------------------------------------------|-----------------------------------------|
// | "IP Address" (tunnelling server)                     | an IPv4 address                         |
// | "Network Interface Address" (tunnelling and routing) | an IPv4 address; 0.0.0.0 is any         |
// | "Multicast Address" (routing group)                  | an IPv4 multicast address               |
// |                                                      | (224.0.0.0 - 239.255.255.255)           |
// | "Server Port" (tunnelling)                           | 1 - 65535; 0 is no port                 |
//
// An IPv4 address is written in dotted form: four decimal numbers 0 - 255 without leading zeros
// (which the socket layer would read as octal, another address), separated by dots. The ports take
// no host names. Settings without a rule take whatever their row's editor gives. Functions of their
// arguments alone, called on the GUI thread.
#pragma once

#include <Poco/Dynamic/Var.h>

#include <QString>

#include <optional>
#include <string>

namespace qcl {

struct SettingRange
{
    unsigned int minimum;
    unsigned int maximum;
};

// Why the value cannot be held by the setting, for the user; empty when it can, and for a key
// without a rule. A value that does not convert as the setting needs throws the conversion's
// Poco exception.
QString portSettingRefusal(const std::string& key, const Poco::Dynamic::Var& value);

// The range of a numeric setting with a rule; nothing for other keys.
std::optional<SettingRange> portSettingRange(const std::string& key);

}  // namespace qcl
