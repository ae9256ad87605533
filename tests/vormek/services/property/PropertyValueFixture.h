// The module of the property value service tests: the shared module fixture with a serial number
// (one 6-byte element), a table of three 2-byte elements and a read-only manufacturer id.
#pragma once

#include "services/PropertyValueExchange.h"
#include "services/ServiceKeys.h"
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

#include <vector>

namespace talvo::test::property {

namespace serviceKeys = vormek::services::keys;

inline constexpr unsigned char SerialObject = 0;
inline constexpr unsigned char SerialPid = 0x0B;
inline constexpr unsigned char TableObject = 3;
inline constexpr unsigned char TablePid = 0x33;
inline constexpr unsigned char ManufacturerPid = 0x0C;
inline constexpr unsigned char MissingPid = 0x77;

class PropertyValueTest : public ModuleServiceTest
{
protected:
    PropertyValueTest()
    {
        module.setProperty(SerialObject, SerialPid, hexBytes("00 FA 12 34 56 78"), 6);
        module.setProperty(TableObject, TablePid, hexBytes("01 02 03 04 05 06"), 2);
        module.setProperty(SerialObject, ManufacturerPid, hexBytes("00 83"), 2, false);
    }
};

}  // namespace talvo::test::property
