// The text and colour of the main window's device-name field for what the last read found out about
// the module: not read yet (grey), unsupported (orange), accepted unknown device, or the module's
// name from its device id and variant. No state; GUI thread.
#pragma once

#include "app/device/TargetDevice.h"

#include <QString>

namespace talvo {

struct DeviceName
{
    QString text;
    QString styleSheet;  // empty: the field's own colours
};

DeviceName deviceName(IdentificationState state, unsigned short deviceId, unsigned char variant);

}  // namespace talvo
