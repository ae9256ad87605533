// A few telegrams of a live capture from knxd for the pictures of the bus monitor: a comment, group
// writes seen in the busmonitor layer and in the link layer, and their confirmations.
#pragma once

namespace qcl {
class BusMonitorModel;
}

namespace talvo::screenshots {

void addSampleTelegrams(qcl::BusMonitorModel& model);

}  // namespace talvo::screenshots
