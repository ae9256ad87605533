// One filter, two engines: after a re-apply, the marks the store keeps for every generated telegram
// equal the first match that the filter list gives for its property collection in memory.
#include "support/StoreTesting.h"
#include "support/TelegramGenerator.h"

#include "filter/Filter.h"

#include <gtest/gtest.h>

#include <map>

namespace qcl {
namespace {

struct StoredMark {
    QString color;
    bool bold, italic, visible, filtered;
};

std::map<int, StoredMark> storedMarks(const std::string& path)
{
    talvo::test::StoreFile file(path);
    std::map<int, StoredMark> marks;
    for (const auto& row : file.rows("select number, color, is_bold, is_italic, is_visible, is_filtered from telegram_log"))
        marks[row[0].toInt()] = {row[1].toString(), row[2].toBool(), row[3].toBool(), row[4].toBool(), row[5].toBool()};
    return marks;
}

TEST(TwoEnginesTest, StoredMarksEqualTheInMemoryFirstMatch)
{
    constexpr int Rows = 100;
    constexpr int Seeds = 16;
    int matched = 0;
    for (unsigned int seed = 1; seed <= Seeds; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        talvo::test::TelegramGenerator generate(seed);
        talvo::test::OpenStore open;
        RowStore& store = *open.store;
        std::vector<RowPtr> rows;
        for (int number = 1; number <= Rows; ++number) {
            rows.push_back(generate.row(number));
            store.addRow(rows.back());
        }
        // Two lists in turn, so that the second re-apply also has to clear the first one's marks;
        // what the first drops stays deleted.
        Filters list = generate.filterList();
        store.setFilters(list, true);
        std::vector<RowPtr> kept;
        for (const RowPtr& row : rows) {
            const FilterSettings first = list.firstMatchSettings(row->properties);
            if (!first.active || first.action != FilterActionDrop)
                kept.push_back(row);
        }
        rows.swap(kept);
        list = generate.filterList();
        store.setFilters(list, true);
        const std::map<int, StoredMark> marks = storedMarks(store.path());
        std::string expressions;
        for (const auto& filter : list)
            expressions += filter->settings().expression + " | ";
        SCOPED_TRACE(expressions);

        int visible = 0;
        for (const RowPtr& row : rows) {
            const FilterSettings expected = list.firstMatchSettings(row->properties);
            const auto stored = marks.find(row->number);
            SCOPED_TRACE(::testing::Message() << "row " << row->number);
            if (expected.active)
                ++matched;
            if (expected.active && expected.action == FilterActionDrop) {
                EXPECT_EQ(stored, marks.end());
                continue;
            }
            ASSERT_NE(stored, marks.end());
            EXPECT_EQ(stored->second.filtered, expected.active);
            if (!expected.active) {
                ++visible;
                continue;
            }
            const bool hidden = expected.action == FilterActionHide;
            visible += hidden ? 0 : 1;
            EXPECT_EQ(stored->second.visible, !hidden);
            EXPECT_EQ(stored->second.color.toStdString(), expected.color);
            EXPECT_EQ(stored->second.bold, (expected.font_style & FontStyleBold) != 0);
            EXPECT_EQ(stored->second.italic, (expected.font_style & FontStyleItalic) != 0);
        }
        EXPECT_EQ(store.rowCount(), visible);
    }
    // The corpus is only worth something when filters do match.
    EXPECT_GT(matched, Seeds * Rows / 10);
}

}  // namespace
}  // namespace qcl
