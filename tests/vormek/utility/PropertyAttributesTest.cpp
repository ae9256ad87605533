/*
 * Tests the free functions that write and read per-property attributes in a PropertyCollection.
 * Writers store each attribute in the collection's attribute map, never among its properties,
 * under "<property>.<suffix>" with a fixed stored type. List-valued attributes (flags, enum items)
 * become a count entry plus indexed entries. Readers fall back to a caller's default when an entry
 * is absent, but throw Poco exceptions for entries missing inside a list or stored in a type they
 * will not convert. A small helper turns a thrown Poco exception into its message so tests can
 * compare exact texts.
 */
#include "utility/PropertyAttributes.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <typeindex>

using Poco::Dynamic::Var;
using namespace vormek::utility;

namespace {

// Runs the call and returns the message of the Poco exception it throws, "" when it does not throw.
template <typename Call>
std::string pocoMessageOf(Call&& call)
{
    // Only Poco::Exception is caught; any other exception leaves the helper and the test reports
    // it as an unexpected throw.
    try
    {
        call();
    }
    catch (const Poco::Exception& e)
    {
        return e.message();
    }
    // An empty result stands for "did not throw". Every expectation below compares it with a
    // non-empty message.
    return "";
}

// Each attribute is recorded as its dynamic type plus its text, so a writer that stored int where
// unsigned int is expected fails even though the text matches.
TEST(PropertyAttributesTest, WritersStoreTheFullKeyAndExactType)
{
    PropertyCollection collection;
    setDescription(collection, "p", "Label");
    setAdditionalDescription(collection, "p", "Longer");
    setReadOnly(collection, "p", true);
    setVisible(collection, "p", false);
    setMinimum(collection, "p", 1);
    setMaximum(collection, "p", 9);
    setKnxAddressIsIndividual(collection, "p", true);
    setWriteableMode(collection, "p", 2);
    setSpecialEnum(collection, "p", "SerialPort");
    // A one-element flag list becomes "p.flag.count" = 1u plus "p.flag.0" = "bit0"; enum items
    // likewise get an indexed key and value under "p.enum".
    setFlags(collection, "p", {"bit0"});
    setEnumItems(collection, "p", {{"A", 1}});
    // The generic writer keeps the argument's own type: 5 is stored as int, while setMinimum's 1
    // is stored as unsigned int.
    setPropertyAttribute(collection, "p", "step", 5);

    const std::map<std::string, std::pair<std::type_index, std::string>> expected = {
        {"p.description", {typeid(std::string), "Label"}},
        {"p.additional_description", {typeid(std::string), "Longer"}},
        {"p.ro", {typeid(bool), "true"}},
        {"p.visible", {typeid(bool), "false"}},
        {"p.min", {typeid(unsigned int), "1"}},
        {"p.max", {typeid(unsigned int), "9"}},
        {"p.knx_address.is_individual", {typeid(bool), "true"}},
        {"p.writeable_mode", {typeid(unsigned int), "2"}},
        {"p.special_enum", {typeid(std::string), "SerialPort"}},
        {"p.flag.count", {typeid(unsigned int), "1"}},
        {"p.flag.0", {typeid(std::string), "bit0"}},
        {"p.enum.count", {typeid(unsigned int), "1"}},
        {"p.enum.0.key", {typeid(std::string), "A"}},
        {"p.enum.0.value", {typeid(unsigned int), "1"}},
        {"p.step", {typeid(int), "5"}},
    };
    std::map<std::string, std::pair<std::type_index, std::string>> actual;
    for (const auto& [key, value] : collection.getAttributes())
        actual.emplace(key, std::make_pair(std::type_index(value.type()), value.convert<std::string>()));
    EXPECT_EQ(actual, expected);
    // All twelve writes went to the attribute map, so the collection still has no properties.
    EXPECT_TRUE(collection.isEmpty());
}

TEST(PropertyAttributesTest, ReadersWithoutAttributesGiveTheirDefaults)
{
    PropertyCollection collection;
    // The property exists but has no attributes, so every reader below takes its default path.
    collection.setProperty("p", 1);

    EXPECT_TRUE(isVisible(collection, "p"));
    EXPECT_FALSE(isReadOnly(collection, "p"));
    EXPECT_FALSE(isKnxAddress(collection, "p"));
    EXPECT_FALSE(hasEnum(collection, "p"));
    EXPECT_FALSE(hasFlags(collection, "p"));
    EXPECT_FALSE(hasPropertyAttribute(collection, "p", "description"));
    EXPECT_EQ(getDescription(collection, "p", "fallback"), "fallback");
    EXPECT_EQ(getAdditionalDescription(collection, "p", "more"), "more");
    EXPECT_EQ(getWriteableMode(collection, "p", 3), 3);
    EXPECT_EQ(getPreferredDisplayMode(collection, "p"), "");
    EXPECT_EQ(getSpecialEnum(collection, "p", "none"), "none");
    EXPECT_EQ(getPropertyAttribute(collection, "p", "step", 7).convert<int>(), 7);

    // Readers of lists append to the caller's vector; with no count entry they leave the existing
    // "kept" item untouched.
    EnumItems items{{"kept", 0}};
    getEnumItems(collection, "p", items);
    EXPECT_EQ(items, (EnumItems{{"kept", 0}}));
    std::vector<std::string> flags{"kept"};
    getFlags(collection, "p", flags);
    EXPECT_EQ(flags, std::vector<std::string>{"kept"});

    // Missing enum data gives two different messages: a lookup by value reports the value, a
    // lookup by index reports only "Out of range".
    EXPECT_EQ(pocoMessageOf([&] { getEnumIndex(collection, "p", 5); }), "No enum item with value 5 found");
    EXPECT_EQ(pocoMessageOf([&] { getEnumValue(collection, "p", 0); }), "Out of range");
}

TEST(PropertyAttributesTest, EnumerationItemsKeepOrderAndFirstMatchWins)
{
    PropertyCollection collection;
    // "B" and "C" share the value 4 to show which duplicate a lookup by value finds.
    setEnumItems(collection, "knx.protocol", {{"A", 1}, {"B", 4}, {"C", 4}});

    EXPECT_TRUE(hasEnum(collection, "knx.protocol"));
    // The value search scans indexes in order and stops at the first match, so 4 gives index 1
    // ("B") and never 2 ("C").
    EXPECT_EQ(getEnumIndex(collection, "knx.protocol", 4), 1);
    EXPECT_EQ(getEnumIndex(collection, "knx.protocol", 1), 0);
    EXPECT_EQ(getEnumValue(collection, "knx.protocol", 2), 4);
    // Index 3 equals the count of 3, so it is one past the last valid index.
    EXPECT_EQ(pocoMessageOf([&] { getEnumValue(collection, "knx.protocol", 3); }), "Out of range");
    EXPECT_EQ(pocoMessageOf([&] { getEnumIndex(collection, "knx.protocol", 2); }), "No enum item with value 2 found");

    EnumItems items{{"kept", 0}};
    getEnumItems(collection, "knx.protocol", items);
    // Items are appended after the caller's "kept" entry, in stored index order.
    EXPECT_EQ(items, (EnumItems{{"kept", 0}, {"A", 1}, {"B", 4}, {"C", 4}}));

    // A shorter list hides the older items without removing them.
    setEnumItems(collection, "knx.protocol", {{"D", 16}});
    // Writing one item sets the count to 1 and overwrites index 0. Indexes 1 and 2 stay stored,
    // but readers stop at the count, so only "D" is returned.
    EnumItems shorter;
    getEnumItems(collection, "knx.protocol", shorter);
    EXPECT_EQ(shorter, (EnumItems{{"D", 16}}));
    EXPECT_TRUE(collection.hasAttribute("knx.protocol.enum.2.key"));
    // The bound is the stored count (now 1), not the entries still present, so index 1 is out of
    // range.
    EXPECT_EQ(pocoMessageOf([&] { getEnumValue(collection, "knx.protocol", 1); }), "Out of range");
}

TEST(PropertyAttributesTest, FlagNamesAreAppendedInOrder)
{
    PropertyCollection collection;
    setFlags(collection, "knx.layer", {"link", "busmonitor", "raw", "transport"});
    EXPECT_TRUE(hasFlags(collection, "knx.layer"));
    // Flag i is stored under "<property>.flag.<i>", so the fourth name sits at index 3.
    EXPECT_EQ(collection.getAttribute("knx.layer.flag.3", Var()).convert<std::string>(), "transport");

    std::vector<std::string> flags{"kept"};
    getFlags(collection, "knx.layer", flags);
    EXPECT_EQ(flags, (std::vector<std::string>{"kept", "link", "busmonitor", "raw", "transport"}));
}

TEST(PropertyAttributesTest, ReadersFailOnMissingOrUnconvertibleEntries)
{
    PropertyCollection collection;
    // The count claims two items but only index 0 exists, so readers walk into a missing entry at
    // index 1.
    collection.setAttribute("e.enum.count", 2u);
    collection.setAttribute("e.enum.0.key", std::string("A"));
    collection.setAttribute("e.enum.0.value", 1u);
    collection.setAttribute("f.flag.count", 1u);
    // Both descriptions are stored as int, which the description readers refuse to convert.
    collection.setAttribute("d.description", 12);
    collection.setAttribute("d.additional_description", 12);
    // The writeable mode is text that cannot be parsed as a number.
    collection.setAttribute("w.writeable_mode", std::string("open"));

    EnumItems items;
    // getEnumItems reads the missing index 1 as an empty value, and converting it raises this
    // message.
    EXPECT_EQ(pocoMessageOf([&] { getEnumItems(collection, "e", items); }), "Can not convert empty value.");
    // 7 does not match index 0's value 1, so the search reaches the missing index 1 and throws
    // there.
    EXPECT_THROW(getEnumIndex(collection, "e", 7), Poco::InvalidAccessException);
    std::vector<std::string> flags;
    EXPECT_THROW(getFlags(collection, "f", flags), Poco::InvalidAccessException);
    EXPECT_THROW(getDescription(collection, "d", ""), Poco::BadCastException);
    EXPECT_THROW(getAdditionalDescription(collection, "d", ""), Poco::BadCastException);
    EXPECT_THROW(getWriteableMode(collection, "w", 3), Poco::SyntaxException);
}

TEST(PropertyAttributesTest, ConvertingReadersAcceptOtherStoredTypes)
{
    PropertyCollection collection;
    // These values are stored in types other than the writers' types: is_group as int 1, writeable
    // mode as unsigned int, read-only as the text "true". Unlike the description readers, these
    // readers convert them.
    collection.setAttribute("g.knx_address.is_group", 1);
    collection.setAttribute("m.writeable_mode", 2u);
    collection.setAttribute("m.preferred_display_mode", std::string("hex"));
    collection.setAttribute("m.ro", std::string("true"));

    // A group-address flag of 1 is enough for isKnxAddress to report true.
    EXPECT_TRUE(isKnxAddress(collection, "g"));
    EXPECT_EQ(getWriteableMode(collection, "m", 3), 2);
    EXPECT_EQ(getPreferredDisplayMode(collection, "m"), "hex");
    EXPECT_TRUE(isReadOnly(collection, "m"));
}

TEST(PropertyAttributesTest, AttributesOutliveTheirProperty)
{
    PropertyCollection collection;
    collection.setProperty("port.type", std::string("usb"));
    setDescription(collection, "port.type", "Port Type");
    setReadOnly(collection, "port.type", true);
    setEnumItems(collection, "port.type", {{"usb", 1}});

    // Removing the property leaves its attribute entries, so every reader below still finds them.
    collection.removeProperty("port.type");

    EXPECT_EQ(getDescription(collection, "port.type", ""), "Port Type");
    EXPECT_TRUE(isReadOnly(collection, "port.type"));
    EXPECT_EQ(getEnumIndex(collection, "port.type", 1), 0);
}

} // namespace
