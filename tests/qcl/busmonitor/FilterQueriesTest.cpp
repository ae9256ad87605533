// Re-applying filters to the stored recording, the search and the counts.
#include "support/StoreTesting.h"

#include "filter/FilterExpression.h"
#include "support/LogCapture.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qcl {
namespace {

using talvo::test::addRows;
using talvo::test::filterOf;
using talvo::test::numberedRow;
using talvo::test::OpenStore;
using talvo::test::StoreFile;

// A store with rows 1 to 20 written.
struct StoredRows : ::testing::Test {
    StoredRows()
    {
        addRows(store(), 1, 20);
        store().setFilters(Filters(), true);
    }
    RowStore& store() { return *open.store; }
    void apply(std::initializer_list<FilterPtr> filters)
    {
        Filters list;
        for (const auto& filter : filters)
            list.add(filter);
        store().setFilters(list, true);
    }
    std::vector<int> visibleNumbers()
    {
        std::vector<int> numbers;
        for (const RowPtr& row : store().readRows(0, store().rowCount()))
            numbers.push_back(row ? row->number : -1);
        return numbers;
    }
    OpenStore open;
};

TEST_F(StoredRows, HideMarksTheRowsAndTakesAwayTheirPositions)
{
    apply({filterOf("parity == 1", FilterActionHide, "tomato", FontStyleItalic)});
    EXPECT_EQ(store().storedRowCount(), 20);
    EXPECT_EQ(store().rowCount(), 10);
    EXPECT_EQ(visibleNumbers(), (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    EXPECT_EQ(store().row(0)->number, 2);
    StoreFile file(store().path());
    const auto marks = file.rows("select color, is_bold, is_italic, is_visible, is_filtered from telegram_log where number = 3");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0][0].toString(), QStringLiteral("tomato"));
    EXPECT_EQ(marks[0][1].toInt(), 0);
    EXPECT_EQ(marks[0][2].toInt(), 1);
    EXPECT_EQ(marks[0][3].toInt(), 0);
    EXPECT_EQ(marks[0][4].toInt(), 1);

    // New rows follow the visible ones.
    addRows(store(), 21, 22);
    EXPECT_EQ(store().row(10)->number, 21);

    // An empty list makes every row visible again.
    apply({});
    EXPECT_EQ(store().rowCount(), 22);
    EXPECT_EQ(store().row(2)->number, 3);
}

TEST_F(StoredRows, TheFirstFilterInListOrderDecides)
{
    apply({filterOf("n <= 5", FilterActionTag, "orange", FontStyleBold), filterOf("n <= 5", FilterActionDrop)});
    EXPECT_EQ(store().storedRowCount(), 20);
    EXPECT_EQ(store().row(0)->color, QStringLiteral("orange"));
    EXPECT_TRUE(store().row(0)->is_bold);
    EXPECT_TRUE(store().row(0)->is_filtered);

    apply({filterOf("n <= 5", FilterActionDrop), filterOf("n <= 5", FilterActionTag, "orange")});
    EXPECT_EQ(store().storedRowCount(), 15);
    EXPECT_EQ(store().row(0)->number, 6);
    EXPECT_FALSE(store().row(0)->is_filtered);

    apply({});  // dropped rows stay deleted
    EXPECT_EQ(store().storedRowCount(), 15);
}

TEST_F(StoredRows, DropDeletesThePropertyRowsSoNoNewTelegramInheritsThem)
{
    apply({filterOf("n >= 19", FilterActionDrop)});
    EXPECT_EQ(store().storedRowCount(), 18);
    {
        StoreFile file(store().path());
        EXPECT_EQ(file.number("select count(*) from telegram_prop where telegram_id not in (select id from telegram_log)"), 0);
    }
    // The next row takes the rowid of a dropped one.
    RowPtr next = numberedRow(21);
    next->properties.clearProperties();
    next->properties.setProperty("fresh", 1);
    store().addRow(next);
    apply({});
    vormek::utility::PropertyCollection properties;
    store().readRowProperties(18, properties);
    std::vector<std::string> keys;
    properties.getKeys(keys);
    EXPECT_EQ(keys, std::vector<std::string>{"fresh"});
}

// The filters read an index of the properties that follows the rows written after it was built,
// also those that take the ids of dropped telegrams and their property rows, which leave no entry
// behind.
TEST_F(StoredRows, FiltersFollowRowsWrittenLaterAndIdsTakenAgain)
{
    apply({filterOf("n >= 19", FilterActionDrop)});
    addRows(store(), 21, 22);
    apply({filterOf("n == 19", FilterActionHide)});
    EXPECT_EQ(store().rowCount(), 20);
    apply({filterOf("n == 22", FilterActionHide)});
    EXPECT_EQ(store().rowCount(), 19);
    EXPECT_EQ(visibleNumbers().back(), 21);
    EXPECT_EQ(store().findFilterMatch(0, SearchFirstMatch, "n == 21"), 18);
    EXPECT_EQ(store().findFilterMatch(0, SearchFirstMatch, "n == 20"), -1);
}

TEST_F(StoredRows, IntegerLeavesCompareNumbersAndTextLeavesBytes)
{
    struct Case {
        std::string expression;
        std::vector<int> hidden;
    } cases[] = {
        {"n < 3", {1, 2}},            // numbers: 10 is not below 3
        {"name < row11", {1, 10}},    // bytes: "row10" < "row11" and "row1" < "row11"
        {"name like row1%", {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"name like ROW1%", {}},      // case-sensitive
        {"name like row_", {}},       // "_" is no wildcard
        {"name not_like %0", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"name != 5", {}},            // no integer text, no match even for !=
        {"name not_in []", {}},
        {"n not_in [1, 2]", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"n == 2 and parity == 0", {2}},
        {"n == 2 or parity == 1", {1, 2, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
        {"missing != 1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        apply({filterOf(c.expression, FilterActionHide)});
        StoreFile file(store().path());
        std::vector<int> hidden;
        for (const auto& row : file.rows("select number from telegram_log where is_filtered = 1 and is_visible = 0 order by number"))
            hidden.push_back(row[0].toInt());
        EXPECT_EQ(hidden, c.hidden);
    }
}

TEST_F(StoredRows, InactiveAndUntranslatableFiltersLeaveTheRecordingAlone)
{
    FilterPtr inactive = filterOf("n > 0", FilterActionDrop);
    inactive->settings().active = false;
    Filters nested;
    nested.add(parseFilterExpression("n == 1 or n == 2"));
    nested.add(parseFilterExpression("n == 3"));
    auto chainInChain = std::make_shared<FilterAnd>(nested);
    chainInChain->settings().expression = "nested";
    chainInChain->settings().action = FilterActionDrop;
    talvo::test::LogCapture log("qcl.vormek.access.busmonitor.SqliteRowStore");
    apply({inactive, chainInChain, filterOf("n == 4", FilterActionHide)});
    EXPECT_EQ(store().storedRowCount(), 20);
    EXPECT_EQ(store().rowCount(), 19);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Unable to filter for expression nested"});
}

// A chain of the given number of comparisons of "n" that matches rows 3 to 7 whatever its length:
// "n == 3 or ... or n == 7" or "n >= 3 and n <= 7", then comparisons that change nothing.
std::string chainOf(int leaves, bool isAnd)
{
    std::vector<std::string> members;
    if (isAnd)
        members = {"n >= 3", "n <= 7"};
    else
        for (int number = 3; number <= 7; ++number)
            members.push_back("n == " + std::to_string(number));
    for (int extra = 1000; static_cast<int>(members.size()) < leaves; ++extra)
        members.push_back((isAnd ? "n != " : "n == ") + std::to_string(extra));
    std::string expression = members[0];
    for (std::size_t member = 1; member < members.size(); ++member)
        expression += (isAnd ? " and " : " or ") + members[member];
    return expression;
}

// Chains of about a thousand comparisons: a suite of its own, as their statements take up to a
// second each to prepare under the sanitizers.
using LongChains = StoredRows;

// The store runs a filter in SQL to re-apply it and to search for its first, previous, next and
// last match. Its check accepts a chain exactly when all of them run it: the re-apply then marks the
// rows that the filter matches in memory, and each search finds its row. A chain that the check
// refuses fails in the re-apply too, and every search says why instead of answering that nothing
// matches. The longest or-chain that SQLite takes (997 comparisons) used to be refused by the check
// while the re-apply ran it; with an and-chain of 493, which the check passed, the next and previous
// search found nothing; the shortest chains that SQLite does not take are refused.
TEST_F(LongChains, TheCheckAcceptsAChainExactlyWhenEveryStatementRunsIt)
{
    struct Case {
        int leaves;
        bool isAnd;
        bool runs;
    } cases[] = {{997, false, true}, {998, false, false}, {493, true, true}, {993, true, false}};
    const std::string tooDeep = "Expression tree is too large (maximum depth 1000)";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.leaves) + (c.isAnd ? " and" : " or"));
        const std::string expression = chainOf(c.leaves, c.isAnd);
        const FilterPtr filter = filterOf(expression, FilterActionTag, "orange");
        std::string refusal;
        try {
            store().checkFilter(*filter);
        } catch (const Poco::Exception& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, c.runs ? "" : "The recording cannot be filtered with it: " + tooDeep);

        // The re-apply, which does not check, marks what the filter matches in memory or nothing.
        talvo::test::LogCapture log("qcl.vormek.access.busmonitor.SqliteRowStore");
        apply({filter});
        if (c.runs) {
            EXPECT_TRUE(log.texts().empty());
        } else {
            ASSERT_EQ(log.texts().size(), 1u);
            EXPECT_NE(log.texts()[0].find("filterSql row failed: " + tooDeep), std::string::npos) << log.texts()[0];
        }
        std::vector<int> tagged;
        std::vector<int> matched;
        {
            StoreFile file(store().path());
            for (const auto& row : file.rows("select number from telegram_log where is_filtered = 1 order by number"))
                tagged.push_back(row[0].toInt());
        }
        for (int number = 1; number <= 20; ++number)
            if (filter->isMatch(talvo::test::numberedRow(number)->properties))
                matched.push_back(number);
        EXPECT_EQ(matched, (std::vector<int>{3, 4, 5, 6, 7}));
        EXPECT_EQ(tagged, c.runs ? matched : std::vector<int>{});

        // Positions: row p + 1 at p.
        const struct {
            SearchFilterMatch where;
            int from;
            int found;
            const char* name;
        } searches[] = {{SearchFirstMatch, 0, 2, "first"},
                        {SearchPreviousMatch, 5, 4, "previous"},
                        {SearchNextMatch, 3, 4, "next"},
                        {SearchLastMatch, 0, 6, "last"}};
        for (const auto& search : searches) {
            SCOPED_TRACE(search.name);
            try {
                EXPECT_EQ(store().findFilterMatch(search.from, search.where, expression), search.found);
                EXPECT_TRUE(c.runs) << "searched with a chain that the check refused";
            } catch (const Poco::Exception& e) {
                EXPECT_FALSE(c.runs) << e.message();
                EXPECT_EQ(e.message(), "The recording cannot be searched with it: " + tooDeep);
            }
        }
    }
}

TEST_F(StoredRows, SearchFindsVisibleRowsAsTablePositions)
{
    // Number mapping: position p is row p + 1.
    EXPECT_EQ(store().findFilterMatch(0, SearchFirstMatch, "parity == 0"), 1);
    EXPECT_EQ(store().findFilterMatch(0, SearchLastMatch, "parity == 0"), 19);
    EXPECT_EQ(store().findFilterMatch(5, SearchNextMatch, "parity == 0"), 7);
    EXPECT_EQ(store().findFilterMatch(5, SearchPreviousMatch, "parity == 0"), 3);
    EXPECT_EQ(store().findFilterMatch(1, SearchPreviousMatch, "parity == 0"), -1);
    EXPECT_EQ(store().findFilterMatch(-1, SearchNextMatch, "n == 1"), 0);
    EXPECT_EQ(store().findFilterMatch(0, SearchFirstMatch, "n == 99"), -1);
    EXPECT_THROW(store().findFilterMatch(0, SearchFirstMatch, "n =="), Poco::Exception);

    // Hidden rows are never found; positions count visible rows only.
    apply({filterOf("n <= 10", FilterActionHide)});
    EXPECT_EQ(store().findFilterMatch(0, SearchFirstMatch, "parity == 0"), 1);       // row 12
    EXPECT_EQ(store().findFilterMatch(1, SearchNextMatch, "parity == 0"), 3);        // row 14
    EXPECT_EQ(store().findFilterMatch(3, SearchPreviousMatch, "n == 2 or n == 12"), 1);
    EXPECT_EQ(store().findFilterMatch(0, SearchPreviousMatch, "parity == 0"), -1);
    EXPECT_EQ(store().findFilterMatch(0, SearchLastMatch, "n < 5"), -1);
    EXPECT_EQ(store().row(store().findFilterMatch(0, SearchLastMatch, "parity == 1"))->number, 19);
}

TEST_F(StoredRows, SearchFindsRowsStillQueuedForTheWriter)
{
    // Fewer rows than a batch wait for the writer, yet the table shows them.
    addRows(store(), 21, 25);
    EXPECT_EQ(store().findFilterMatch(0, SearchLastMatch, "parity == 1"), 24);
    EXPECT_EQ(store().findFilterMatch(24, SearchPreviousMatch, "n == 22"), 21);

    apply({filterOf("n <= 10", FilterActionHide)});
    store().addRow(numberedRow(26, false));
    addRows(store(), 27, 28);
    EXPECT_EQ(store().findFilterMatch(0, SearchLastMatch, "parity == 0"), 16);  // row 28
    EXPECT_EQ(store().findFilterMatch(16, SearchPreviousMatch, "n > 25"), 15);  // row 27
}

TEST_F(StoredRows, CountsAndKeys)
{
    EXPECT_EQ(store().lastStoredNumber(), 20);
    EXPECT_EQ(store().lastNumber(), 20);
    std::vector<std::string> keys{"kept"};
    store().propertyKeys(keys);
    std::sort(keys.begin() + 1, keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"kept", "n", "name", "parity"}));
    store().close();
    EXPECT_EQ(store().rowCount(), 0);
    EXPECT_EQ(store().lastNumber(), 0);
    store().create();
}

}  // namespace
}  // namespace qcl
