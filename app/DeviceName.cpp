/*
 * Picks the device-name field's text and style sheet: the three states without a known device get
 * fixed texts, and an identified module is named from its device id, its variant and which id
 * range it falls in.
 */
#include "app/DeviceName.h"

namespace talvo {

namespace {

// What the identification reports for a module of the first series found by its memory signature.
constexpr unsigned short SignatureModuleId = 0x0C29;

// Gives the id in upper-case hexadecimal, with the variant after a dot only when it is not zero:
// id 0x5B3 with variant 0 gives "5B3".
QString idText(unsigned short deviceId, unsigned char variant)
{
    QString text = QString::number(deviceId, 16).toUpper();
    if (variant != 0)
        text += QStringLiteral(".%1").arg(variant);
    return text;
}

}  // namespace

DeviceName deviceName(IdentificationState state, unsigned short deviceId, unsigned char variant)
{
    // Only Identified falls through to the naming by id; the other states return their fixed text
    // here.
    switch (state) {
    case IdentificationState::NotRead:
        return {QStringLiteral("<Unknown. Not yet read>"),
                QStringLiteral("QLineEdit#editDeviceName { background-color: rgb(218, 218, 218) }")};
    case IdentificationState::Unidentified:
        return {QStringLiteral("Unsupported device"),
                QStringLiteral("QLineEdit#editDeviceName { background-color: rgb(255, 170, 0) }")};
    case IdentificationState::AcceptedUnidentified:
        return {QStringLiteral("Unknown device"), QString()};
    case IdentificationState::Identified:
        break;
    }
    // Tested before the series range, so this id always gets its fixed series name, with no id or
    // variant shown.
    if (deviceId == SignatureModuleId)
        return {QStringLiteral("KNX KIVO Module 5Ax"), QString()};
    if (deviceId >= device_type::Series5BFirst && deviceId <= device_type::Series5BLast)
        return {QStringLiteral("KNX KIVO Module %1").arg(idText(deviceId, variant)), QString()};
    return {QStringLiteral("KNX %1").arg(idText(deviceId, variant)), QString()};
}

}  // namespace talvo
