// runInBackground: how the main window runs the device part of its commands. The procedure runs on
// a thread of its own while the GUI thread waits for it in a local event loop, so the window
// repaints, the progress dialog moves and the logger and bus monitor keep recording; the
// command's progress dialog keeps the user's input off the window meanwhile. Everything else of
// a command (the table, the boxes, the files) stays on the GUI thread, before and after.
//
// The procedure's steps move the progress dialog from the 40 % the command set towards 100 %,
// which the command sets at its end. When the procedure fails after its port closed, the failure
// becomes InterfaceLostException, which names the port and nothing of what the procedure met after
// the loss (a stopped write keeps its record of what it wrote). When the
// port has been closed for half a second and the procedure still runs (requests on a closed port
// may wait for their time-outs), the command is given up with ProcedureGivenUpException: the
// procedure runs on by itself, stops at its next step and is joined before the next procedure
// starts, or by joinGivenUpProcedures.
//
// Called on the GUI thread. The procedure owns what it works on (it may outlive the call) and
// touches no widget or model.
#pragma once

#include "app/device/TargetDevice.h"

#include <functional>

class QProgressDialog;

namespace talvo {

using BackgroundProcedure = std::function<void(const TargetDevice::StepReport& report)>;

// Returns when the procedure has ended and raises what it raised. progress may be null.
void runInBackground(
    const TargetDevice::KnxPortPtr& port, const BackgroundProcedure& procedure, QProgressDialog* progress);

// Waits for the procedures given up so far (the window calls it when it goes).
void joinGivenUpProcedures();

}  // namespace talvo
