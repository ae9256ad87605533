// The page of the main window's "Busmonitor" dock. This build has no bus-monitor page yet: asking
// for it fails, and the window is built without the dock as the switch "enable-busmonitor-view"
// promises for a page that cannot start. GUI thread.
#pragma once

class QWidget;

namespace talvo {

// The new bus-monitor page, prepared for recording (a new document, Save buttons shown); throws
// Poco::Exception when it cannot be made.
QWidget* createBusMonitorView();

}  // namespace talvo
