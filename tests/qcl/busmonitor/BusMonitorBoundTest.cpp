// The bounds on rows in flight. With the writer held, the intake thread fills the store's queue up
// to the bound and then waits, while the producer goes on into the intake; Clear, Apply and Save
// each write or drop the queue, the intake goes on without loss, and no lock is left waiting on
// another. With the GUI thread stalled, the rows waiting for it stay bounded: the intake hands them
// to the store itself. What the table reads from the file meanwhile: every read waits for the
// writer's current part, so the rows handed over are shown from memory and older rows come with
// their properties a block at a time.
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include "qtsupport/FailOnQtWarning.h"
#include "support/IntakeWaiting.h"
#include "support/StoreTesting.h"
#include "support/busmon/BusmonPackets.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace qcl {
namespace {

namespace busmon = talvo::test::busmon;

// A store whose writer is not woken by queued rows while held. Closing the file, clearing and
// re-applying filters still write or drop what is queued, as they always do.
class HeldWriterStore : public SqliteRowStore {
public:
    void notifyWriter() override
    {
        if (!held)
            SqliteRowStore::notifyWriter();
    }

    std::atomic<bool> held{true};
};

// Counts the table's reads from the file.
template <class Store>
class CountingReads : public Store {
public:
    std::vector<RowPtr> readRows(int first, int count) override
    {
        ++rowReads;
        return Store::readRows(first, count);
    }
    void readRowProperties(int position, vormek::utility::PropertyCollection& out) override
    {
        ++propertyReads;
        Store::readRowProperties(position, out);
    }

    std::atomic<int> rowReads{0};
    std::atomic<int> propertyReads{0};
};
using CountingReadsStore = CountingReads<SqliteRowStore>;

class HeldWriterModel : public BusMonitorModel {
public:
    explicit HeldWriterModel(std::shared_ptr<RowStore> store) : BusMonitorModel(std::move(store), nullptr) {}
};

struct MakeRoom {
    const char* name;
    // The GUI thread's operation that empties the writer's queue; the file path for Save.
    std::function<void(BusMonitorModel&, const std::string&)> run;
    bool keepsEarlierTelegrams;
};

class BusMonitorBoundTest : public talvo::test::FailOnQtWarning, public ::testing::WithParamInterface<MakeRoom> {};

TEST_P(BusMonitorBoundTest, TheIntakeWaitsAtTheBoundWithoutTheProducerAndGoesOnWithoutLossOnceRoomIsMade)
{
    constexpr int Waiting = static_cast<int>(BusMonitorModel::MaxWaitingRows);
    constexpr int Total = Waiting + 100;
    QTemporaryDir dir;
    const std::string path = dir.filePath("bound.qtlg").toStdString();
    auto store = std::make_shared<HeldWriterStore>();
    HeldWriterModel model(store);

    std::atomic<int> added{0};
    model.enableStoreProperties(false);  // rows alone are quicker to write and make the same queue
    const auto packet = busmon::commentPacket("waiting");
    std::thread producer([&] {
        for (int n = 0; n < Total; ++n) {
            model.addTelegram(packet, 0);
            ++added;
        }
    });
    // The producer ends while the writer is held; the intake thread waits at the bound with the
    // rest of the telegrams. A row on its way from the intake to the writer's queue (passed on by
    // the GUI thread) is in neither count for a moment: wait until every row is in one of them.
    const auto inQueues = [&] { return static_cast<int>(store->pendingRowCount() + model.intakeBacklog()); };
    const auto deadline = std::chrono::steady_clock::now() + talvo::test::ProbePatience;
    while ((added < Total || store->pendingRowCount() < BusMonitorModel::MaxWaitingRows || inQueues() < Total) &&
           std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(added, Total) << "the producer waits";
    EXPECT_GE(store->pendingRowCount(), BusMonitorModel::MaxWaitingRows);
    EXPECT_EQ(inQueues(), Total);

    GetParam().run(model, dir.filePath("made-room.qtlg").toStdString());
    producer.join();
    EXPECT_TRUE(talvo::test::waitForIntake(model));
    model.addTelegram(packet, 0);  // one more after the producer, so that the Clear case has a row
    EXPECT_TRUE(talvo::test::waitForRows(model));

    store->held = false;
    model.save(path);
    talvo::test::StoreFile file(path);
    const long long stored = file.number("select count(*) from telegram_log");
    if (GetParam().keepsEarlierTelegrams) {
        EXPECT_EQ(stored, Total + 1);
    } else {
        // Numbering starts again at 1; telegrams delivered before the clear are left out with the
        // recording they were delivered to.
        EXPECT_EQ(stored, 1);
    }
    EXPECT_EQ(model.lostTelegramCount(), 0u);
    EXPECT_EQ(file.number("select count(distinct number) from telegram_log"), stored);
    EXPECT_EQ(file.number("select max(number) from telegram_log"), stored);
    EXPECT_EQ(model.rowCount(), stored);
}

// The GUI thread runs no event while the producer delivers three times the bound and more: the
// producer never waits for it, the writer stores the rows passed on, and once the GUI thread runs
// the table counts them in at their positions, hidden ones left out. (Its own suite, so CTest runs
// it in a process apart from the next one: each is long under the sanitizers.)
TEST(BusMonitorStalledGuiBoundTest, RowsWaitingForTheGuiThreadStayBoundedAndReachTheFile)
{
    constexpr int Bound = static_cast<int>(BusMonitorModel::MaxPendingRows);
    constexpr int Total = 3 * Bound + 7;
    auto store = std::make_shared<HeldWriterStore>();
    store->held = false;
    HeldWriterModel model(store);
    model.enableStoreProperties(false);
    Filters filters = model.filters();
    filters.add(talvo::test::filterOf("destination == 5", FilterActionHide));
    model.setFilters(filters);

    std::thread producer([&] {
        busmon::LData telegram;
        for (int n = 1; n <= Total; ++n) {
            talvo::test::waitForIntakeRoom(model);
            telegram.destination = static_cast<unsigned short>(1 + (n - 1) % 5);
            model.addTelegram(busmon::knxPacket(telegram.cemi()), 0);
        }
    });
    producer.join();
    EXPECT_TRUE(talvo::test::waitForIntake(model));
    EXPECT_TRUE(talvo::test::waitForStoredRows(*store, 3 * Bound));
    EXPECT_TRUE(talvo::test::waitForRows(model));
    EXPECT_EQ(model.lostTelegramCount(), 0u);

    std::vector<int> shown;
    for (int position = 0; position < model.rowCount(); ++position) {
        const std::shared_ptr<Row> row = model.rowAt(position);
        shown.push_back(row ? row->number : -1);
    }
    std::vector<int> expected;
    for (int n = 1; n <= Total; ++n)
        if (n % 5 != 0)
            expected.push_back(n);
    EXPECT_EQ(shown, expected);
}

// The GUI thread stalls while more rows come than may wait for it. The newest rows, which a table
// following the recording shows, are served from memory with their properties. Once stored, rows
// older than the window come from the file with their properties: one read for a block of rows,
// none for each row's properties.
TEST(BusMonitorStalledGuiTest, TheTableReadsTheFileOncePerBlockAndNeverForRowsHandedOver)
{
    constexpr int Bound = static_cast<int>(BusMonitorModel::MaxPendingRows);
    constexpr int Total = Bound + 10;
    auto store = std::make_shared<CountingReadsStore>();
    HeldWriterModel model(store);
    std::thread producer([&] {
        busmon::LData telegram;
        for (int n = 1; n <= Total; ++n) {
            talvo::test::waitForIntakeRoom(model);
            telegram.destination = static_cast<unsigned short>(1 + n % 5);
            model.addTelegram(busmon::knxPacket(telegram.cemi()), 0);
        }
    });
    producer.join();
    ASSERT_TRUE(talvo::test::waitForRows(model));
    ASSERT_EQ(model.rowCount(), Total);
    for (int position = Total - 60; position < Total; ++position) {
        const std::shared_ptr<Row> row = model.rowAt(position);
        EXPECT_EQ(row->number, position + 1);
        EXPECT_FALSE(row->properties.isEmpty()) << position;
    }
    EXPECT_EQ(store->rowReads, 0);
    EXPECT_EQ(store->propertyReads, 0);

    model.setFilters(model.filters());  // the writer stores what is queued
    ASSERT_TRUE(talvo::test::waitForStoredRows(*store, Total));
    store->rowReads = 0;
    for (int position = 0; position < 32; ++position) {
        const std::shared_ptr<Row> row = model.rowAt(position);
        EXPECT_EQ(row->number, position + 1);
        EXPECT_FALSE(row->properties.isEmpty()) << position;
    }
    EXPECT_EQ(store->rowReads, 1);
    EXPECT_EQ(store->propertyReads, 0);
}

// Rows on their way to the file, the writer held: those the window has dropped are still shown from
// memory, not read from the file (where they are not yet, and every read waits for the writer's
// current part), and once the writer has written them they come from the file.
TEST(BusMonitorRowsInFlightTest, DroppedRowsAreShownFromMemoryUntilTheyAreInTheFile)
{
    CountingReads<HeldWriterStore> store;
    store.create();
    talvo::test::addRows(store, 1, 1001);  // the window keeps the newest 876
    for (int position : {0, 124}) {
        const RowPtr row = store.row(position);
        ASSERT_NE(row, nullptr) << position;
        EXPECT_EQ(row->number, position + 1);
    }
    EXPECT_EQ(store.rowReads, 0);

    store.held = false;
    store.notifyWriter();
    ASSERT_TRUE(talvo::test::waitForStoredRows(store, 1001));
    const auto deadline = std::chrono::steady_clock::now() + talvo::test::ProbePatience;
    while (store.rowReads == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_NE(store.row(0), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(store.row(0)->number, 1);
    EXPECT_EQ(store.rowReads, 1);
    store.close();
}

INSTANTIATE_TEST_SUITE_P(
    ClearApplySave, BusMonitorBoundTest,
    ::testing::Values(
        MakeRoom{"Clear", [](BusMonitorModel& model, const std::string&) { model.removeAllTelegrams(); }, false},
        MakeRoom{"Apply",
                 [](BusMonitorModel& model, const std::string&) {
                     const Filters same = model.filters();
                     model.setFilters(same);
                 },
                 true},
        MakeRoom{"Save", [](BusMonitorModel& model, const std::string& path) { model.save(path); }, true}),
    [](const ::testing::TestParamInfo<MakeRoom>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qcl
