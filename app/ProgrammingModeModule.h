// ProgrammingModeModule: the programming-mode address reading and switch of the main window, on the
// open KNX port of the port manager (see device/ProgrammingMode.h). GUI thread, blocking.
#pragma once

namespace talvo {

// The individual address of the one module in programming mode.
unsigned short readProgModeIndividualAddress();
// Switches the programming mode of the module at the address off.
void switchProgModeOff(unsigned short address);

}  // namespace talvo
