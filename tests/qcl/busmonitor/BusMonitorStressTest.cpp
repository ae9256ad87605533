// Four producers hand mixed packets to the bus monitor model while the GUI thread inserts them and
// clears, applies filter lists, saves and opens telegram-list files in a loop. Run under
// ThreadSanitizer this covers the hand-over to the intake thread, the intake's locks, the numbering,
// the filter snapshot, the wait for the writer and the store's write queue; the rows must end up
// numbered without repeats and the table must agree with the store.
#include "vormek/access/busmonitor/BusMonitorModel.h"

#include "support/IntakeWaiting.h"
#include "support/StoreTesting.h"
#include "support/TelegramGenerator.h"
#include "support/busmon/BusmonPackets.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qcl {
namespace {

TEST(BusMonitorStressTest, ProducersAgainstClearApplySaveAndOpen)
{
    QTemporaryDir dir;
    const std::string saved[] = {dir.filePath("a.qtlg").toStdString(), dir.filePath("b.qtlg").toStdString()};
    BusMonitorModel model;
    std::atomic<int> running{4};
    std::vector<std::thread> producers;
    for (unsigned int seed = 1; seed <= 4; ++seed) {
        producers.emplace_back([&, seed] {
            talvo::test::busmon::PacketMix mix(seed);
            for (int n = 0; n < 150; ++n) {
                const auto next = mix.next();
                model.addTelegram(next.packet, next.direction);
            }
            --running;
        });
    }

    talvo::test::TelegramGenerator filters(7);
    for (int round = 0; round < 12; ++round) {
        QCoreApplication::processEvents();
        switch (round % 6) {
        case 0: model.setFilters(filters.filterList()); break;
        case 1: model.save(saved[round / 6 % 2]); break;
        case 2: model.rowAt(model.rowCount() / 2); break;
        case 3: model.open(saved[round / 6 % 2]); break;
        case 4: model.removeAllTelegrams(); break;
        case 5: model.setFilters(Filters()); break;
        }
    }
    while (running > 0)
        QCoreApplication::processEvents();
    for (auto& producer : producers)
        producer.join();
    ASSERT_TRUE(talvo::test::waitForRows(model));

    model.save(saved[0]);
    const int shown = model.rowCount();
    model.reload();  // the row count the store reports
    EXPECT_EQ(model.rowCount(), shown);
    talvo::test::StoreFile file(saved[0]);
    EXPECT_EQ(file.rows("PRAGMA integrity_check").front().front().toString(), QStringLiteral("ok"));
    EXPECT_EQ(file.number("select count(*) from telegram_log"),
              file.number("select count(distinct number) from telegram_log"));
}

}  // namespace
}  // namespace qcl
