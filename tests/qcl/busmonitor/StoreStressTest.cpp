// Four producers judge telegrams against the filter snapshot and hand rows to the store while the
// test thread clears, re-applies and saves in a loop. Run under ThreadSanitizer, this covers the
// write queue and window, the filter snapshot, the writer's wake-up and its start and stop; the
// database work inside Qt Sql is not instrumented.
#include "support/StoreTesting.h"
#include "support/TelegramGenerator.h"

#include "filter/Filter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qcl {
namespace {

TEST(StoreStressTest, ProducersAgainstClearApplyAndSaveAs)
{
    QTemporaryDir dir;
    talvo::test::OpenStore open;
    RowStore& store = *open.store;
    std::atomic<bool> stop{false};
    std::atomic<int> numbers{0};
    std::atomic<int> dropped{0};

    std::vector<std::thread> producers;
    for (unsigned int seed = 1; seed <= 4; ++seed) {
        producers.emplace_back([&, seed] {
            talvo::test::TelegramGenerator generate(seed);
            // A bounded stream, paced by the writer, as the bus delivers it.
            for (int made = 0; !stop && made < 1500; ++made) {
                while (!stop && store.pendingRowCount() > 400)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                RowPtr row = generate.row(++numbers, 6);
                const FilterSettings match = store.filters()->firstMatchSettings(row->properties);
                if (match.active && match.action == FilterActionDrop) {
                    ++dropped;
                    continue;
                }
                row->is_filtered = match.active;
                row->is_visible = !match.active || match.action != FilterActionHide;
                row->color = QString::fromStdString(match.color);
                store.addRow(row);
            }
        });
    }

    talvo::test::TelegramGenerator generate(99);
    const std::string saved[] = {dir.filePath("a.qtlg").toStdString(), dir.filePath("b.qtlg").toStdString()};
    for (int round = 0; round < 8; ++round) {
        store.setFilters(generate.filterList(), true);
        store.saveAs(saved[round % 2]);
        store.row(0);
        if (round % 4 == 3)
            store.clear();
    }
    stop = true;
    for (auto& producer : producers)
        producer.join();

    store.saveAs(saved[0]);
    EXPECT_GT(numbers.load(), 0);
    talvo::test::StoreFile file(saved[0]);
    EXPECT_EQ(file.rows("PRAGMA integrity_check").front().front().toString(), QStringLiteral("ok"));
    EXPECT_EQ(file.number("select count(*) from telegram_log"), store.storedRowCount());
}

}  // namespace
}  // namespace qcl
