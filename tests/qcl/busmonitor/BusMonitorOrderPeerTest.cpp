// The bus monitor page recording a read through knxd: the tool's tunnelling port (a user port of
// the port manager, captured by the page as the program does) and a simulated module are two tunnel
// clients of one knxd, and device services read the module on the test's thread, as the program's
// read runs on the GUI thread. In the table every request comes before its confirmation and the
// module's answer, and the numbers and time stamps rise together.
// The SDK's port headers come before Qt's, whose "slots" macro would meet a parameter name there.
#include "access/ip/tunneling/TunnelingPort.h"

#include "support/RecordingPage.h"

#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/PortManagerAtEnd.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/PropertyValueRead.h"
#include "services/ServicePortManager.h"
#include "support/HexBytes.h"
#include "support/Knxd.h"
#include "support/device/KnxdModule.h"
#include "support/device/SimulatedModule.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace qcl {
namespace {

namespace keys = vormek::access::keys;
namespace services = vormek::services;
using talvo::test::Knxd;
using talvo::test::KnxdModule;
using talvo::test::SimulatedModule;

constexpr int LDataReq = 0x11;
constexpr int LDataCon = 0x2E;
constexpr int LDataInd = 0x29;
constexpr unsigned char Pid = 61;

// One table row as the order checks see it.
struct Listed
{
    int number;
    bool sent;
    int messageCode;  // -1 for a comment row
    std::int64_t timestamp;
};

class BusMonitorOrderPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        talvo::test::shutDownPortManagerAtEnd();
        knxd = std::make_unique<Knxd>();
        module.setProperty(0, Pid, talvo::test::hexBytes("00 01 02 03"), 2);
        attachment = std::make_unique<KnxdModule>(module, knxd->address(), knxd->port());
        port = std::make_shared<vormek::access::TunnelingPort>();
        port->setIpAddress(knxd->address());
        port->setServerPort(knxd->port());
        port->setProperty(keys::NetworkInterface, knxd->address());
        auto* manager = MultiAccessPortManager::instance();
        portId = manager->addUserPort(port);
        manager->open(portId);
        ASSERT_TRUE(port->isOpen());
        recording = std::make_unique<talvo::test::RecordingPage>();
    }

    void TearDown() override
    {
        if (!knxd)
            return;
        recording.reset();
        MultiAccessPortManager::instance()->removeUserPorts();
        attachment.reset();
    }

    // The rows in table order, once count rows of each of the three kinds are there.
    std::vector<Listed> rowsOfExchanges(int count)
    {
        std::vector<Listed> rows;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            rows.clear();
            int requests = 0, confirmations = 0, answers = 0;
            for (int position = 0; position < recording->model().rowCount(); ++position) {
                const std::shared_ptr<Row> row = recording->model().rowAt(position);
                const int code = row->properties.getProperty("message_code", -1).convert<int>();
                rows.push_back({row->number, row->direction == "Tx", code, row->timestamp});
                requests += code == LDataReq ? 1 : 0;
                confirmations += code == LDataCon ? 1 : 0;
                answers += code == LDataInd ? 1 : 0;
            }
            if ((requests >= count && confirmations >= count && answers >= count) ||
                std::chrono::steady_clock::now() > deadline)
                return rows;
            QThread::msleep(2);
        }
    }

    static std::string describe(const std::vector<Listed>& rows)
    {
        std::ostringstream text;
        for (const Listed& row : rows)
            text << row.number << (row.sent ? " Tx " : " Rx ") << std::hex << row.messageCode << std::dec << " @"
                 << row.timestamp << "\n";
        return text.str();
    }

    std::unique_ptr<Knxd> knxd;
    SimulatedModule module{0x1105};
    std::unique_ptr<KnxdModule> attachment;
    std::shared_ptr<vormek::access::TunnelingPort> port;
    int portId = 0;
    talvo::test::RecordingDialogs dialogs;
    std::unique_ptr<talvo::test::RecordingPage> recording;
};

TEST_F(BusMonitorOrderPeer, ARequestComesBeforeItsConfirmationAndItsAnswer)
{
    constexpr int Rounds = 15;
    {
        services::ServicePortManager services(port, true);
        for (int round = 0; round < Rounds; ++round) {
            services::PropertyValueRead read(services.getServicePort());
            ASSERT_TRUE(read.call(attachment->address(), 0, Pid, 2, 1));
            services::DeviceDescriptorType0Read descriptor(services.getServicePort());
            ASSERT_TRUE(descriptor.call(attachment->address()));
        }
    }
    const std::vector<Listed> rows = rowsOfExchanges(2 * Rounds);

    // Each request is answered before the next one goes out: in the table a request is followed
    // by exactly its confirmation and the answer, in either order.
    std::vector<Listed> exchange;
    for (const Listed& row : rows)
        if (row.messageCode == LDataReq || row.messageCode == LDataCon || row.messageCode == LDataInd)
            exchange.push_back(row);
    ASSERT_EQ(exchange.size(), 6u * Rounds) << describe(rows);
    std::vector<int> misplaced;
    for (std::size_t first = 0; first < exchange.size(); first += 3) {
        const Listed& request = exchange[first];
        const Listed& next = exchange[first + 1];
        const Listed& after = exchange[first + 2];
        const bool inOrder = request.sent && request.messageCode == LDataReq && !next.sent && !after.sent &&
                             ((next.messageCode == LDataCon && after.messageCode == LDataInd) ||
                              (next.messageCode == LDataInd && after.messageCode == LDataCon));
        if (!inOrder)
            misplaced.push_back(request.number);
    }
    EXPECT_TRUE(misplaced.empty()) << misplaced.size() << " exchanges out of order, the first at row "
                                   << misplaced.front() << ":\n" << describe(rows);
    // Numbers and time stamps rise together over the whole read.
    std::vector<int> falling;
    for (std::size_t next = 1; next < rows.size(); ++next)
        if (rows[next - 1].number >= rows[next].number || rows[next - 1].timestamp > rows[next].timestamp)
            falling.push_back(rows[next].number);
    EXPECT_TRUE(falling.empty()) << falling.size() << " rows listed after a row with a higher number or a later "
                                 << "time stamp, the first at row " << falling.front() << ":\n" << describe(rows);
}

}  // namespace
}  // namespace qcl
