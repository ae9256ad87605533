// Helpers of the KNX management frame tests: bytes from hex text, descriptions into a fresh
// collection, and strict reads of described values (the exact stored type is part of the check).
#pragma once

#include "../../FrameTestSupport.h"

#include "frame/Buffer.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvo::test::knx {

using Bytes = std::vector<unsigned char>;

// "01 D4 00" -> {0x01, 0xD4, 0x00}; blanks are ignored.
Bytes hex(const std::string& text);

// A view of the bytes (they must outlive it).
inline vormek::frame::Buffer viewOf(const Bytes& bytes) {
    return vormek::frame::Buffer(const_cast<unsigned char*>(bytes.data()), bytes.size(), true);
}

template <typename Frame>
vormek::utility::PropertyCollection describe(const Frame& frame) {
    vormek::utility::PropertyCollection properties;
    frame.toProperties(properties);
    return properties;
}

using talvo::test::initialised;

// The stored value taken strictly: fails the test when the key is missing or of another type.
template <typename T>
T valueOf(const vormek::utility::PropertyCollection& properties, const std::string& key) {
    if (!properties.hasProperty(key)) {
        ADD_FAILURE() << "missing key " << key;
        return T();
    }
    try {
        return properties.getProperty(key).extract<T>();
    } catch (const std::exception&) {
        ADD_FAILURE() << "key " << key << " holds another type: " << properties.getProperty(key).type().name();
        return T();
    }
}

// True when the key holds the text "---".
bool isUnreadable(const vormek::utility::PropertyCollection& properties, const std::string& key);

// The keys of the collection, in key order.
std::vector<std::string> keysOf(const vormek::utility::PropertyCollection& properties);

// The code of the Poco exception that the call throws, or 0 when it throws none.
template <typename Call>
int codeThrownBy(Call&& call) {
    try {
        call();
    } catch (const Poco::Exception& error) {
        return error.code();
    }
    return 0;
}

}  // namespace talvo::test::knx
