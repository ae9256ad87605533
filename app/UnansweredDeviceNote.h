// The line the main window adds to the box of a read or write that failed because the module did
// not answer: the texts of those failures ("No confirm from device", "Could not open transport
// layer connection.\nNo confirm from device.", "No response from device") name no device. GUI
// thread.
#pragma once

#include <QString>

namespace talvo {

// "\nNo answer from device with individual address <a.l.d>" when the exception being handled, or
// one it was caused by, is one of those failures; else empty. Call only inside a catch block.
QString unansweredDeviceNote(unsigned short address);

}  // namespace talvo
