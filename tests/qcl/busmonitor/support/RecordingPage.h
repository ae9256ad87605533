// Test tool: a bus monitor page recording the port manager's capture ports as the main window makes
// it (newDocument), which the test drops at its end without the question whether to save the
// recording. GUI thread only.
#pragma once

#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"

namespace talvo::test {

class RecordingPage
{
public:
    RecordingPage() { page.newDocument(); }
    ~RecordingPage() { page.model()->setModified(false); }
    RecordingPage(const RecordingPage&) = delete;
    RecordingPage& operator=(const RecordingPage&) = delete;

    qcl::BusMonitorModel& model() { return *page.model(); }

    qcl::BusMonitorPage page;
};

}  // namespace talvo::test
