// SimulatedUsbInterface: a KNX USB interface for tests, reached through a FakeSysfs node.
//
// Each open of its node gets one end of a socket pair (SOCK_SEQPACKET, so every report stays one
// message); the interface serves every open end at once and, as the kernel does for hidraw
// readers, sends each input report to all of them. On its side:
// - it joins and packs 64-byte HID reports with a few lines of its own (report id 1, sequence
//   number and packet type, data length, the 8-byte transfer header in the first report);
// - it answers the device-feature service: supported EMI types (from the protocols it offers),
//   device descriptor type 0 (the mask version), bus connection status, manufacturer code, and
//   active EMI type (get and set; setting it switches the device model's wire protocol);
// - it carries KNX transfers to the device model of a ScriptedInterface and the model's answers
//   back, in the active EMI type; when it offers cEMI or EMI1, the model stands on a twisted-pair
//   line (ModuleLine) that holds simulated modules. Over EMI1 the interface itself puts the host's
//   L_Data.req on the line (in cEMI form, with its own lines) and confirms it, and passes the
//   line's telegrams on as EMI1 L_Data.ind.
// Switches make it stay silent (for all or one feature), report zero EMI types, answer for the
// wrong feature, split every answer over several reports, send malformed reports before each
// answer, report the bus connection, refuse opening as if another program held it, and be
// unplugged (its ends shut and its sysfs entry removed) and plugged again under a new hidraw
// number. Every report that passes
// its wire is journalled in order.
//
// Threads: one thread of its own reads the host's reports and answers features; the device
// model's answers go out on the model's notification thread. Each report is written under the
// interface's lock, so the reports of one answer are never split by another; over EMI1 a module's
// answer never reaches the host before the confirmation of the telegram it answers.
#pragma once

#include "FakeSysfs.h"
#include "support/ScriptedInterface.h"
#include "support/device/ModuleLine.h"

#include <boost/signals2/connection.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvo::test {

class SimulatedUsbInterface
{
public:
    using Bytes = std::vector<unsigned char>;

    struct Report
    {
        bool fromHost = false;
        Bytes bytes;
    };

    // protocols: the protocols offered (1 EMI1, 2 EMI2, 4 cEMI, or-ed); the model speaks cEMI when
    // offered, else EMI1, else EMI2, until the host sets the active EMI type. Plugged at once.
    SimulatedUsbInterface(FakeSysfs& sysfs, unsigned int protocols, const FakeSysfs::Device& identity = {});
    ~SimulatedUsbInterface();
    SimulatedUsbInterface(const SimulatedUsbInterface&) = delete;
    SimulatedUsbInterface& operator=(const SimulatedUsbInterface&) = delete;

    ScriptedInterface& device();
    // The line with the modules; only when cEMI or EMI1 is offered.
    ModuleLine& line();
    std::string node() const;

    void plug();
    void unplug();

    void setSilent(bool silent);
    void setZeroEmiTypes(bool zero);
    void setWrongFeatureId(bool wrong);
    // Leaves the Device Feature Get requests for this one feature unanswered.
    void setFeatureUnanswered(unsigned char featureId, bool unanswered);
    void setMultiReportAnswers(bool multi);
    void setMalformedReports(bool malformed);
    // Opening fails with EBUSY, as the exclusive lock of another program makes it fail.
    void setHeldElsewhere(bool held);
    // Changes the bus connection status and reports it with a Device Feature Info.
    void setBusConnected(bool connected);
    void setMaskVersion(unsigned short maskVersion);
    // The active EMI type last set by the host (0 none, 1 EMI1, 3 cEMI).
    unsigned char getActiveEmiType() const;
    // How many Device Feature Get requests for the feature arrived.
    unsigned int getFeatureReads(unsigned char featureId) const;

    // Sends a telegram to the host as the device model would, in the active EMI type.
    void sendTelegram(const Bytes& telegram);
    // Waits until exactly n ends of the node are open.
    bool waitForOpenEnds(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    std::vector<Report> getJournal() const;
    void clearJournal();
    bool waitForJournal(const std::function<bool(const std::vector<Report>&)>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Transfer
    {
        unsigned char protocolId = 0;
        unsigned char id = 0;
        Bytes body;
    };

    int openEnd();
    void run();
    void onHostReport(const Bytes& report);
    void onTransfer(const Transfer& transfer);
    bool isEmi1LData(const Bytes& telegram) const;
    void carryEmi1(const Bytes& request);
    void answerFeature(unsigned char service, const Bytes& body);
    void onDeviceAnswer(const Bytes& telegram);
    // Packs the body and sends every report to every open end.
    void sendTransfer(const Bytes& body, unsigned char protocolId, unsigned char id);
    void wake();

    FakeSysfs& _sysfs;
    const FakeSysfs::Device _identity;
    const unsigned int _protocols;
    std::unique_ptr<ScriptedInterface> _device;
    std::unique_ptr<ModuleLine> _line;
    boost::signals2::connection _deviceConnection;

    // Held from an EMI1 telegram's transmission on the line until its confirmation went to the host,
    // and while the line's telegrams go to the host: these never overtake the confirmation.
    std::mutex _lineOrder;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<int> _ends;
    std::string _node;
    bool _plugged = false;
    bool _stopping = false;
    int _wakeFd = -1;
    std::vector<Report> _journal;
    std::vector<Bytes> _collected;
    unsigned int _featureReads[8] = {};
    bool _unansweredFeatures[8] = {};

    bool _silent = false;
    bool _zeroEmiTypes = false;
    bool _wrongFeatureId = false;
    bool _multiReport = false;
    bool _malformed = false;
    bool _heldElsewhere = false;
    bool _busConnected = true;
    unsigned short _maskVersion;
    unsigned char _activeEmiType = 0;

    std::thread _thread;
};

}  // namespace talvo::test
