// The page of the main window's "Busmonitor" dock: a new bus-monitor document, ready to record what
// the capture interfaces chosen on it receive, with its Save and Save As buttons shown. The window
// builds it once at start-up when "enable-busmonitor-view" is on; a failure here leaves the window
// without the dock. Tests can put a maker of their own in place (one that fails, say). GUI thread.
#pragma once

#include <functional>

class QWidget;

namespace talvo {

// The new bus-monitor page, without parent; throws Poco::Exception or a standard exception when it
// cannot be made.
QWidget* createBusMonitorView();

using BusMonitorViewMaker = std::function<QWidget*()>;
// Replaces what createBusMonitorView makes; an empty maker restores the bus-monitor page.
void setBusMonitorViewMaker(BusMonitorViewMaker maker);

}  // namespace talvo
