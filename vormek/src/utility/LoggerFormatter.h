// Console logging set-up and the text forms of dynamic values and byte sequences.
//
// startConsoleLogger is called once at start-up so that every named POCO logger of the SDK, the
// component library and the application writes formatted lines to the console. The value texts
// serve log messages, PropertyCollection::toString, property tables, telegram views and the bus
// monitor.
#pragma once

#include <Poco/Channel.h>
#include <Poco/Dynamic/Var.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vormek {
namespace utility {

// An empty pattern selects "%Y-%m-%d %H:%M:%S.%i %q [%s] %t". Logging-library failures pass through.
void startConsoleLogger(const std::string& pattern);
// Wraps the channel in a local-time pattern formatter and installs it on the root logger and on
// every logger that exists already.
void setupFormattingChannel(const std::string& pattern, const Poco::Channel::Ptr& consoleChannel);

// The text of a dynamic value chosen by its stored type; never throws ("?" on failure).
std::string valueToString(const Poco::Dynamic::Var& value, bool withHex = true, bool withDecimal = true);
// Each byte as "{:02X}", separated by one blank.
std::string bytesToHexString(const std::vector<unsigned char>& bytes);
std::string bytesToHexString(const unsigned char* data, std::size_t length);
// Each 16-bit word as "{:04X}", separated by one blank.
std::string wordsToHexString(const unsigned short* data, std::size_t count);

} // namespace utility
} // namespace vormek
