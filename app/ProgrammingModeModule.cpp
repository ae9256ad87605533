/*
 * Wrappers that run the programming-mode address read and switch-off on the port selectedKnxPort
 * returns, so callers never handle a port themselves.
 */
#include "app/ProgrammingModeModule.h"

#include "app/SelectedKnxPort.h"
#include "app/device/ProgrammingMode.h"

namespace talvo {

unsigned short readProgModeIndividualAddress()
{
    return readProgModeIndividualAddress(selectedKnxPort());
}

void switchProgModeOff(unsigned short address)
{
    switchProgModeOff(selectedKnxPort(), address);
}

}  // namespace talvo
