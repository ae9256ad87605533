// The bus monitor page capturing live from knxd: one tunnel in the busmonitor layer and one in the
// link layer are checked in the page's capture selection, a third tunnel writes group telegrams.
// The rows, the L_Data.con toggle, a filter made from a row, Save As read back by sqlite3, Clear,
// and the close prompt that keeps or ends the capture.
// The SDK's port headers come before Qt's, whose "slots" macro would meet a parameter name there.
#include "access/ip/tunneling/TunnelingPort.h"

#include "vormek/access/busmonitor/BusMonitorPage.h"

#include "access/core/AccessPacket.h"
#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/QueueConnector.h"
#include "filter/FilterSettings.h"
#include "filter/FilterView.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/Knxd.h"
#include "support/TestEnvironment.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/TelegramView.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <fmt/format.h>

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>

namespace qcl {
namespace {

namespace keys = vormek::access::keys;
using talvo::test::Knxd;
using talvo::test::RecordingDialogs;
using vormek::access::KnxPacket;
using vormek::access::TunnelingPort;
using Bytes = std::vector<unsigned char>;

constexpr unsigned int BusmonitorLayer = 2;
constexpr int LDataInd = 0x29;
constexpr int LBusmonInd = 0x2B;
constexpr int LDataCon = 0x2E;

// L_Data.req: group value write of value to 1/2/<group>; the server fills in the source.
Bytes groupWrite(unsigned char group, unsigned char value)
{
    return {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, group, 0x01, 0x00, static_cast<unsigned char>(0x80 | value)};
}

template <class Condition>
bool waitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// The port manager is shut down once, before the application object goes.
class ShutdownManagerAtEnd : public ::testing::Environment
{
public:
    void TearDown() override { MultiAccessPortManager::instance()->shutdown(); }
};

class BusMonitorPagePeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        static const bool once = [] {
            ::testing::AddGlobalTestEnvironment(new ShutdownManagerAtEnd);
            return true;
        }();
        (void)once;
        knxd = std::make_unique<Knxd>(Knxd::Routing::Off);
        busmonitor = tunnel();
        link = tunnel();
        writer = tunnel();
        auto* manager = MultiAccessPortManager::instance();
        busmonitorId = manager->addUserPort(busmonitor);
        linkId = manager->addUserPort(link);
        manager->open(busmonitorId);
        manager->open(linkId);
        writer->open();
        // The open picks the link layer; the busmonitor layer is chosen afterwards, as a user does.
        busmonitor->setLayer(BusmonitorLayer);
        ASSERT_TRUE(busmonitor->isOpen() && link->isOpen() && writer->isOpen());
        ASSERT_EQ(busmonitor->getLayer(), BusmonitorLayer);
        page = std::make_unique<BusMonitorPage>();
        page->newDocument();
    }

    void TearDown() override
    {
        if (!knxd)
            return;
        if (page)
            page->model()->setModified(false);
        page.reset();
        writer->close();
        MultiAccessPortManager::instance()->removeUserPorts();
    }

    std::shared_ptr<TunnelingPort> tunnel()
    {
        auto port = std::make_shared<TunnelingPort>();
        port->setIpAddress(knxd->address());
        port->setServerPort(knxd->port());
        port->setProperty(keys::NetworkInterface, knxd->address());
        return port;
    }

    int property(int row, const std::string& key) const
    {
        vormek::utility::PropertyCollection properties;
        page->model()->telegramProperties(row, properties);
        return properties.getProperty(key, -1).convert<int>();
    }
    int messageCode(int row) const { return property(row, "message_code"); }
    // The capture port a row came from.
    int portOf(int row) const { return property(row, "port.id"); }

    // Table rows with the message code.
    std::vector<int> rowsWith(int code) const
    {
        std::vector<int> rows;
        for (int row = 0; row < page->model()->rowCount(); ++row)
            if (messageCode(row) == code)
                rows.push_back(row);
        return rows;
    }

    QString cell(int row, int column) const { return page->model()->index(row, column).data().toString(); }

    // Writes the values to 1/2/1 through the third tunnel and waits for both capture ports' rows.
    void writeGroupValues(int values)
    {
        const std::size_t busmonitorRows = rowsWith(LBusmonInd).size();
        const std::size_t indications = rowsWith(LDataInd).size();
        for (int value = 0; value < values; ++value)
            writer->send(std::make_shared<KnxPacket>(groupWrite(1, static_cast<unsigned char>(value))));
        ASSERT_TRUE(waitUntil([&] {
            return rowsWith(LBusmonInd).size() >= busmonitorRows + values &&
                   rowsWith(LDataInd).size() >= indications + values;
        })) << "busmonitor rows " << rowsWith(LBusmonInd).size() << ", indications " << rowsWith(LDataInd).size();
    }

    std::unique_ptr<Knxd> knxd;
    std::shared_ptr<TunnelingPort> busmonitor;
    std::shared_ptr<TunnelingPort> link;
    std::shared_ptr<TunnelingPort> writer;
    int busmonitorId = 0;
    int linkId = 0;
    RecordingDialogs dialogs;
    std::unique_ptr<BusMonitorPage> page;
};

TEST_F(BusMonitorPagePeer, TelegramsOfBothTunnelsBecomeRows)
{
    writeGroupValues(3);
    const std::vector<int> busmonitorRows = rowsWith(LBusmonInd);
    const std::vector<int> indications = rowsWith(LDataInd);
    const int writerAddress = writer->getTunnelIndividualAddress();
    const QString source = QString::fromStdString(fmt::format("{}.{}.{}", writerAddress >> 12, (writerAddress >> 8) & 0x0F,
                                                              writerAddress & 0xFF));
    for (int row : busmonitorRows) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(cell(row, BusMonitorModel::ColumnAdditionalInfo).isEmpty());
        EXPECT_EQ(cell(row, BusMonitorModel::ColumnSourceAddress).simplified().remove(' '), source);
        EXPECT_EQ(cell(row, BusMonitorModel::ColumnDestinationAddress).remove(' '), "1/2/1");
        EXPECT_FALSE(cell(row, BusMonitorModel::ColumnApci).isEmpty());
        EXPECT_EQ(portOf(row), busmonitorId);
    }
    for (int row : indications) {
        EXPECT_EQ(portOf(row), linkId);
        EXPECT_EQ(cell(row, BusMonitorModel::ColumnDestinationAddress).remove(' '), "1/2/1");
        EXPECT_EQ(cell(row, BusMonitorModel::ColumnApci), cell(busmonitorRows.front(), BusMonitorModel::ColumnApci));
    }

    // The link-layer tunnel's own telegram is confirmed; unchecking the toggle hides the L_Data.con
    // rows and keeps every other row in its place (a row still on its way may follow them).
    link->send(std::make_shared<KnxPacket>(groupWrite(2, 1)));
    ASSERT_TRUE(waitUntil([&] { return !rowsWith(LDataCon).empty(); }));
    auto* view = page->findChild<TelegramView*>("logView");
    QStringList kept;
    for (int row = 0; row < page->model()->rowCount(); ++row)
        if (messageCode(row) != LDataCon)
            kept << cell(row, BusMonitorModel::ColumnNumber);
    view->actionShowLDataCon()->setChecked(false);
    EXPECT_TRUE(rowsWith(LDataCon).empty());
    QStringList shown;
    for (int row = 0; row < page->model()->rowCount(); ++row)
        shown << cell(row, BusMonitorModel::ColumnNumber);
    EXPECT_EQ(shown.mid(0, kept.size()), kept);
    view->actionShowLDataCon()->setChecked(true);
    EXPECT_FALSE(rowsWith(LDataCon).empty());

    // An Interface filter made from a busmonitor row tags exactly the rows of that tunnel (both
    // tunnels' packets carry the connector's own text as interface, only port.id tells them apart).
    view->setCurrentIndex(page->model()->index(rowsWith(LBusmonInd).front(), BusMonitorModel::ColumnInterface));
    page->createFilter(FilterTypeInterface);
    for (int row = 0; row < page->model()->rowCount(); ++row) {
        const bool tagged = page->model()->index(row, 0).data(Qt::BackgroundRole).isValid();
        EXPECT_EQ(tagged, portOf(row) == busmonitorId) << row;
    }
    EXPECT_TRUE(dialogs.dialogs().empty());
}

TEST_F(BusMonitorPagePeer, SaveAsClearAndClose)
{
    writeGroupValues(2);
    QTemporaryDir dir;
    const QString path = dir.filePath("live.qtlg");
    dialogs.answerFileName(path);
    // Every row shown is saved, in its place. Rows still on their way may follow them, but only as
    // the telegrams after them: numbered on from the last row shown, each once.
    QStringList shown;
    for (int row = 0; row < page->model()->rowCount(); ++row)
        shown << QString::number(cell(row, BusMonitorModel::ColumnNumber).toInt());
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_TRUE(page->saveAs());
    const auto stored = talvo::test::runCommand("sqlite3 -batch -noheader '" + path.toStdString() +
                                                "' 'select number from telegram_log order by id'");
    ASSERT_EQ(stored.exitCode, 0);
    const QStringList saved = QString::fromStdString(stored.output).split('\n', Qt::SkipEmptyParts);
    QStringList expected = shown;
    while (expected.size() < saved.size())
        expected << QString::number(expected.last().toInt() + 1);
    EXPECT_EQ(saved.join(' ').toStdString(), expected.join(' ').toStdString());

    page->findChild<QToolButton*>("buttonClear")->click();
    writeGroupValues(1);
    EXPECT_EQ(cell(0, BusMonitorModel::ColumnNumber), "0001");

    // Cancel keeps the page and its capture; an accepted close ends the capture.
    dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(page->close());
    writeGroupValues(1);
    dialogs.answer(QMessageBox::Discard);
    EXPECT_TRUE(page->close());
    const int rows = page->model()->rowCount();
    vormek::connector::ScopedQueueConnectorRxQueue seenByLink(*link);
    vormek::connector::ScopedQueueConnectorRxQueue seenByBusmonitor(*busmonitor);
    writer->send(std::make_shared<KnxPacket>(groupWrite(1, 3)));
    ASSERT_NE(seenByLink.receive(5000), nullptr);
    ASSERT_NE(seenByBusmonitor.receive(5000), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(page->model()->rowCount(), rows);
}

}  // namespace
}  // namespace qcl
