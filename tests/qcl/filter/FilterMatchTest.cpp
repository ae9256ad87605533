// Evaluating filters on a telegram's properties, the like rule, first-match sets and the global
// comment filters.
#include "filter/Filter.h"
#include "filter/FilterExpression.h"
#include "filter/FilterValue.h"
#include "filter/Filters.h"

#include "connector/TagPacket.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace qcl {
namespace {

using vormek::utility::PropertyCollection;

// Each key holds a different stored type so the leaves' conversions can be compared. "empty" holds
// an empty string, and no key named "missing" is ever set.
PropertyCollection telegram()
{
    PropertyCollection p;
    p.setProperty("int", 46);
    p.setProperty("byte", static_cast<unsigned char>(200));
    p.setProperty("word", static_cast<unsigned int>(4660));
    p.setProperty("neg", -7);
    p.setProperty("text", std::string("abc"));
    p.setProperty("numtext", std::string("10"));
    p.setProperty("frame_format", std::string("l_ack"));
    p.setProperty("flag", true);
    p.setProperty("float", 1.5);
    p.setProperty("bytes", std::vector<unsigned char>{0x11, 0xAB});
    p.setProperty("big", static_cast<Poco::Int64>(5000000000LL));
    p.setProperty("empty", std::string());
    return p;
}

// An integer leaf compares numerically, and only when the property converts to a 32-bit integer.
// Text such as "abc" fails every integer test, even != and "not_in []". A missing key fails every
// operator, the negated ones included. Text leaves compare bytes, booleans as "true", doubles as
// "1.5" and byte vectors as upper-case hex such as "11AB". An "and" chain needs every leaf, an
// "or" chain one leaf.
TEST(FilterMatchTest, LeavesJudgeThePropertyText)
{
    const PropertyCollection t = telegram();
    struct Case {
        std::string expression;
        bool matches;
    } cases[] = {
        {"int == 46", true},
        {"int != 46", false},
        {"int > 45", true},
        {"int <= 45", false},
        {"int >= 46", true},
        {"byte == 200", true},
        {"word == 4660", true},
        {"neg < 0", true},
        {"numtext == 10", true},
        {"numtext > 9", true},          // a number, not text order
        {"text == 5", false},           // no integer: neither == ...
        {"text != 5", false},           // ... nor !=
        {"text in [1]", false},
        {"text not_in [1]", false},
        {"text not_in []", false},
        {"int not_in []", true},
        {"int in []", false},
        {"int in [1, 46]", true},
        {"int not_in [1, 46]", false},
        {"missing != 1", false},        // a missing key never matches
        {"missing not_like x", false},
        {"missing not_in []", false},
        {"text == abc", true},
        {"text < abd", true},
        {"text > ABC", true},           // bytes: lower case sorts after upper case
        {"numtext < 9", false},         // 9 is an integer leaf here
        {"numtext < 9x", true},         // text order
        {"int == 0x2E", false},         // the text "46" is not "0x2E"
        {"flag == true", true},         // booleans as the store writes them
        {"flag == 1", false},
        {"float == 1.5", true},
        {"bytes == 11", false},
        {"bytes like 11%", true},       // byte vectors as upper-case hex
        {"big > 0", false},             // beyond 32 bits: no integer
        {"big like 5000000000", true},
        {"frame_format like l_ack", true},
        {"frame_format not_like l_ack", false},
        {"empty like %", true},
        {"empty == 0", false},
        {"int == 46 and text == abc", true},
        {"int == 46 and text == abd", false},
        {"int == 1 or text == abc", true},
        {"int == 1 or text == abd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // Each expression is parsed fresh and evaluated against the same telegram.
        EXPECT_EQ(parseFilterExpression(c.expression)->isMatch(t), c.matches);
    }
}

// A % only counts as a wildcard at the first or last character. "%ac%" on "l_ack" strips both ends
// and looks for "ac" inside, so it matches. "%%%" strips the two ends and leaves a literal "%" to
// find, so "5%" matches and "55" does not. An empty pattern matches nothing, not even empty text,
// and comparison is case-sensitive.
TEST(FilterMatchTest, LikeWildcardsOnlyAtTheEnds)
{
    struct Case {
        std::string text, pattern;
        bool matches;
    } cases[] = {
        {"l_ack", "l_ack", true},  {"l_bck", "l_ack", false}, {"l_ack", "l_%", true},    {"l_", "l_%", true},
        {"l", "l_%", false},       {"l_ack", "%ack", true},   {"ack", "%ack", true},     {"ck", "%ack", false},
        {"l_ack", "%ac%", true},   {"", "%", true},           {"anything", "%%", true},  {"", "", false},
        {"x", "", false},          {"a%b", "a%b", true},      {"axb", "a%b", false},     {"5%", "%%%", true},
        {"55", "%%%", false},      {"abc", "AB%", false},     {"abc", "%abc%", true},    {"ab", "%abc%", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterLike(c.text, c.pattern), c.matches) << c.text << " like " << c.pattern;
}

// Inactivity wins over matching values. One inactive child makes an "and" chain fail. An empty
// chain reports false from isMatch while match throws.
TEST(FilterMatchTest, InactiveFiltersAndChildrenNeverMatch)
{
    const PropertyCollection t = telegram();
    auto leaf = parseFilterExpression("int == 46");
    leaf->settings().active = false;
    EXPECT_FALSE(leaf->isMatch(t));

    auto chain = std::dynamic_pointer_cast<FilterChain>(parseFilterExpression("int == 46 and text == abc"));
    (*chain->filters().begin())->settings().active = false;
    EXPECT_FALSE(chain->isMatch(t));

    FilterAnd empty{Filters()};
    EXPECT_FALSE(empty.isMatch(t));
    EXPECT_THROW(empty.match(t), Poco::Exception);
    // Built directly with these operator codes, the leaves give false even though their values
    // equal the telegram's.
    EXPECT_FALSE(PropertyCollectionFilterInt("int", 46, 9).isMatch(t));
    EXPECT_FALSE(PropertyCollectionFilterStr("text", "abc", 6).isMatch(t));
    EXPECT_FALSE(InListFilterInt("int", {46}, 0).isMatch(t));
}

// named parses the expression and then overwrites name and active, the fields firstMatchSettings
// reports.
FilterPtr named(const std::string& expression, const std::string& name, bool active = true)
{
    auto filter = parseFilterExpression(expression);
    filter->settings().name = name;
    filter->settings().active = active;
    return filter;
}

// With no filters, firstMatchSettings returns default settings: inactive, Tag, empty texts and
// zeros. Otherwise it walks the filters in the order they were added and skips inactive and
// non-matching ones. Here "inactive" and "miss" are passed over and "first" wins over "second".
TEST(FilterMatchTest, FirstMatchTakesTheEarliestFilterInForce)
{
    const PropertyCollection t = telegram();
    Filters set;
    FilterSettings none = set.firstMatchSettings(t);
    EXPECT_FALSE(none.active);
    EXPECT_EQ(none.action, FilterActionTag);
    EXPECT_EQ(none.color, "");
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.expression, "");
    EXPECT_EQ(none.font_style, 0);
    EXPECT_EQ(none.type, 0);

    set.add(named("int == 46", "inactive", false));
    set.add(named("text == x", "miss"));
    set.add(named("text == abc", "first"));
    set.add(named("int == 46", "second"));
    const FilterSettings first = set.firstMatchSettings(t);
    EXPECT_TRUE(first.active);
    EXPECT_EQ(first.name, "first");

    Filters copy = set;  // shares the filter objects
    (*copy.begin())->settings().active = true;
    // Activating the filter through the copy changes set as well, so "inactive" now comes first
    // and wins.
    EXPECT_EQ(set.firstMatchSettings(t).name, "inactive");
}

// Eight threads call instance() at once and must all get the same address.
TEST(FilterMatchTest, CommentFiltersAreOneInstanceFromEveryThread)
{
    std::vector<GlobalFilters*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &GlobalFilters::instance(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<GlobalFilters*>(seen.begin(), seen.end()).size(), 1u);
    GlobalFilters& global = GlobalFilters::instance();
    ASSERT_EQ(global.size(), 3u);
    EXPECT_EQ(seen[0], &global);

    // Levels 0 and 1 have filters of their own; level 5 is caught by the third, "Comment".
    const std::vector<std::pair<int, std::string>> levels = {{0, "Error Comment"}, {1, "Warning Comment"}, {5, "Comment"}};
    for (const auto& [level, name] : levels) {
        vormek::connector::TagPacket comment("KNX bus connected", level);
        // A comment packet is turned into the same kind of property collection that bus telegrams
        // give, so the same filters judge it.
        const FilterSettings settings = global.firstMatchSettings(comment.toPropertyCollection());
        EXPECT_TRUE(settings.active);
        EXPECT_EQ(settings.name, name);
        EXPECT_EQ(settings.action, FilterActionTag);
        EXPECT_EQ(settings.font_style, FontStyleBold);
        EXPECT_EQ(settings.type, 0);
    }
    // The set iterates in its stored order, which pairs the colours with the filters in that
    // order.
    const auto colors = {"tomato", "orange", "darkgray"};
    auto filter = global.begin();
    for (const char* color : colors)
        EXPECT_EQ((*filter++)->settings().color, color);
    EXPECT_EQ((*global.begin())->settings().expression, "level == 0");
}

}  // namespace
}  // namespace qcl
