// The filters made for each filter kind, from a telegram and from a detail editor's value list.
#include "filter/FilterKinds.h"

#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <functional>

namespace qcl {
namespace {

using vormek::utility::PropertyCollection;
using Builder = std::function<FilterPtr(const PropertyCollection&)>;

// An empty telegram still gives every kind a filter. It is active, tags, has no name and type 0,
// and its expression uses an empty list or a zero where the telegram had nothing to offer.
TEST(FilterKindsTest, AnEmptyTelegramGivesEachKindItsPlaceholder)
{
    // The custom builder takes a key and a value instead of a telegram, so it is wrapped in a
    // lambda to fit Builder.
    const std::vector<std::pair<Builder, std::string>> cases = {
        {[](const PropertyCollection&) { return makeCustomFilter("key", 1); }, "key == 1"},
        {makeMessageCodeFilter, "message_code in []"},
        {makeSourceFilter, "source in []"},
        {makeDestinationFilter, "destination in [] and control_field_2.destination_address_type == 0"},
        {makeHopCountFilter, "control_field_2.hop_count in []"},
        {makeTpduFilter, "tpdu.data_control_flag == 0 and tpdu.numbered == 0"},
        {makeApciFilter, "apdu.apci in []"},
        {makeKivoServiceFilter, "sub_service in []"},
        {makeKivoStartItemFilter, "start_item in []"},
        {makeKivoNumberOfItemsFilter, "number_of_items in []"},
        {makeInterfaceFilter, "port.id in []"},
    };
    const PropertyCollection empty;
    for (const auto& [build, expression] : cases) {
        const FilterPtr filter = build(empty);
        // ASSERT ends the whole test at the first builder returning null, because the checks below
        // would dereference it.
        ASSERT_TRUE(filter) << expression;
        EXPECT_EQ(filter->settings().expression, expression);
        EXPECT_TRUE(filter->settings().active);
        EXPECT_EQ(filter->settings().action, FilterActionTag);
        EXPECT_EQ(filter->settings().name, "");
        EXPECT_EQ(filter->settings().type, 0);
    }
}

// The properties are stored with deliberately mixed types. Only decimal text and unsigned integers
// end up in a list; "x46", a bool and a double leave the list empty.
TEST(FilterKindsTest, TelegramValuesGoIntoTheList)
{
    PropertyCollection t;
    t.setProperty("message_code", std::string("46"));
    t.setProperty("source", static_cast<unsigned short>(4353));
    t.setProperty("destination", static_cast<unsigned short>(2563));
    t.setProperty("control_field_2.destination_address_type", static_cast<unsigned char>(1));
    t.setProperty("apdu.apci", std::string("x46"));
    t.setProperty("sub_service", true);
    t.setProperty("start_item", 1.0);
    t.setProperty("port.id", static_cast<unsigned int>(7));
    // The text "46" is accepted as the number 46.
    EXPECT_EQ(makeMessageCodeFilter(t)->settings().expression, "message_code in [46]");
    EXPECT_EQ(makeSourceFilter(t)->settings().expression, "source in [4353]");
    EXPECT_EQ(makeDestinationFilter(t)->settings().expression,
              "destination in [2563] and control_field_2.destination_address_type == 1");
    EXPECT_TRUE(std::dynamic_pointer_cast<FilterAnd>(makeDestinationFilter(t)));
    // "x46" is not decimal text, so the placeholder list is kept.
    EXPECT_EQ(makeApciFilter(t)->settings().expression, "apdu.apci in []");
    EXPECT_EQ(makeKivoServiceFilter(t)->settings().expression, "sub_service in []");
    EXPECT_EQ(makeKivoStartItemFilter(t)->settings().expression, "start_item in []");
    EXPECT_EQ(makeInterfaceFilter(t)->settings().expression, "port.id in [7]");
    // The built filter matches the telegram it came from, because message_code "46" is judged as
    // the integer 46.
    EXPECT_TRUE(makeMessageCodeFilter(t)->isMatch(t));

    PropertyCollection negative;
    // A negative value throws instead of falling back to the empty placeholder, unlike a missing
    // key.
    negative.setProperty("message_code", -1);
    EXPECT_THROW(makeMessageCodeFilter(negative), Poco::Exception);
}

// The second leaf depends on the flag. With flag 1, control_data is preferred, then numbered. With
// flag 0, numbered is used even when control_data is present. When the flag's partner is missing,
// the whole placeholder is used, so flag 1 alone still yields "flag == 0". The result is always a
// FilterAnd.
TEST(FilterKindsTest, TpduFilterFollowsTheFlag)
{
    struct Case {
        std::vector<std::pair<std::string, int>> fields;
        std::string expression;
    } cases[] = {
        {{{"tpdu.data_control_flag", 1}, {"tpdu.control_data", 2}}, "tpdu.data_control_flag == 1 and tpdu.control_data == 2"},
        {{{"tpdu.data_control_flag", 1}, {"tpdu.numbered", 1}}, "tpdu.data_control_flag == 1 and tpdu.numbered == 1"},
        {{{"tpdu.data_control_flag", 0}, {"tpdu.control_data", 3}, {"tpdu.numbered", 0}},
         "tpdu.data_control_flag == 0 and tpdu.numbered == 0"},
        {{{"tpdu.data_control_flag", 1}}, "tpdu.data_control_flag == 0 and tpdu.numbered == 0"},
        {{{"tpdu.numbered", 1}}, "tpdu.data_control_flag == 0 and tpdu.numbered == 0"},
    };
    for (const auto& c : cases) {
        PropertyCollection t;
        for (const auto& [key, value] : c.fields)
            t.setProperty(key, static_cast<unsigned char>(value));
        const FilterPtr filter = makeTpduFilter(t);
        ASSERT_TRUE(std::dynamic_pointer_cast<FilterAnd>(filter)) << c.expression;
        EXPECT_EQ(filter->settings().expression, c.expression);
    }
}

// The bool picks "in" for true and "not_in" for false. Values are joined with ", " and an empty
// list is allowed.
TEST(FilterKindsTest, ListBuildersChooseInOrNotIn)
{
    const std::vector<std::pair<std::function<FilterPtr(const FilterValueList&, bool)>, std::string>> builders = {
        {makeMessageCodeListFilter, "message_code"}, {makeSourceListFilter, "source"},
        {makeApciListFilter, "apdu.apci"},           {makeKivoServiceListFilter, "sub_service"},
        {makeKivoStartItemListFilter, "start_item"}, {makeKivoNumberOfItemsListFilter, "number_of_items"},
        {makeInterfaceListFilter, "port.id"},
    };
    for (const auto& [build, key] : builders) {
        EXPECT_EQ(build({1, 2, 3}, false)->settings().expression, key + " not_in [1, 2, 3]");
        EXPECT_EQ(build({}, false)->settings().expression, key + " not_in []");
        EXPECT_EQ(build({41, 42}, true)->settings().expression, key + " in [41, 42]");
    }
    EXPECT_EQ(makeDestinationListFilter({4660, 4661}, 0, false)->settings().expression,
              "destination not_in [4660, 4661] and control_field_2.destination_address_type == 0");
    // The address type is written as given, even -1, with no range check.
    EXPECT_EQ(makeDestinationListFilter({}, -1, true)->settings().expression,
              "destination in [] and control_field_2.destination_address_type == -1");

    PropertyCollection t;
    t.setProperty("message_code", 5);
    // "not_in []" excludes nothing, so it matches any telegram whose key holds an integer, here 5.
    EXPECT_TRUE(makeMessageCodeListFilter({}, false)->isMatch(t));
    // The NoThrow variant returns null where parseFilterExpression would throw.
    EXPECT_EQ(parseFilterExpressionNoThrow("a =="), nullptr);
}

// toUnsigned returns whether the value was accepted. Unsigned integers and decimal texts pass, and
// a thousands separator is read: "1,000" gives 1000. Hex or negative text, bool, double, byte
// vectors and an empty Var are refused.
TEST(FilterKindsTest, ToUnsignedAcceptsIntegersAndDecimalTexts)
{
    struct Case {
        Poco::Dynamic::Var value;
        bool accepted;
        unsigned int result;
    } cases[] = {
        {Poco::Dynamic::Var(), false, 0},
        {static_cast<unsigned char>(41), true, 41},
        {std::string("1,000"), true, 1000},
        {std::string("0x10"), false, 0},
        {std::string("-1"), false, 0},
        {true, false, 0},
        {2.0, false, 0},
        {std::vector<unsigned char>{1}, false, 0},
    };
    for (const auto& c : cases) {
        unsigned int result = 0;
        EXPECT_EQ(toUnsigned(c.value, result), c.accepted) << c.value.toString();
        // The result is only checked for accepted values; the test expects nothing of it after a
        // refusal.
        if (c.accepted)
            EXPECT_EQ(result, c.result);
    }
}

}  // namespace
}  // namespace qcl
