/*
 * Builds ready-made filters for the filter kinds, either from one telegram's described properties
 * or from a value list chosen in a detail editor. Telegram values are read through toUnsigned, so
 * only integers and decimal texts count; a missing or unreadable value leaves a list empty or,
 * through telegramNumber, reads as 0. List filters take their expression text from the list leaf
 * itself, while the destination and TPDU kinds are written as text and parsed, so they come back
 * null if that text does not parse.
 */
#include "filter/FilterKinds.h"

#include "filter/FilterExpression.h"
#include "utility/PropertyCollection.h"

#include <Poco/NumberParser.h>
#include <fmt/format.h>

#include <typeinfo>

namespace qcl {

namespace {

const std::string MessageCodeKey = "message_code";
const std::string SourceKey = "source";
const std::string DestinationKey = "destination";
const std::string DestinationTypeKey = "control_field_2.destination_address_type";
const std::string HopCountKey = "control_field_2.hop_count";
const std::string TpduFlagKey = "tpdu.data_control_flag";
const std::string TpduControlKey = "tpdu.control_data";
const std::string TpduNumberedKey = "tpdu.numbered";
const std::string ApciKey = "apdu.apci";
const std::string KivoServiceKey = "sub_service";
const std::string KivoStartItemKey = "start_item";
const std::string KivoNumberOfItemsKey = "number_of_items";
const std::string InterfaceKey = "port.id";

// The telegram's value of the key through toUnsigned, or 0.
unsigned int telegramNumber(const vormek::utility::PropertyCollection& telegram, const std::string& key)
{
    unsigned int value = 0;
    // A caller cannot tell an absent or unreadable property from a stored 0.
    if (!telegram.hasProperty(key) || !toUnsigned(telegram.getProperty(key, Poco::Dynamic::Var()), value))
        return 0;
    return value;
}

FilterPtr makeTelegramListFilter(const vormek::utility::PropertyCollection& telegram, const std::string& key)
{
    // The list holds the telegram's one value, or nothing when the property is missing or
    // unreadable, which gives an in-list filter with no values.
    FilterValueList values;
    appendTelegramValue(telegram, key, values);
    return makeListFilter(key, values, true);
}

}  // namespace

bool toUnsigned(const Poco::Dynamic::Var& value, unsigned int& result)
{
    // A bool is refused rather than read as 1 or 0.
    if (value.isEmpty() || value.type() == typeid(bool))
        return false;
    if (value.isInteger()) {
        result = value.convert<unsigned int>();
        return true;
    }
    if (value.isString()) {
        unsigned int parsed = 0;
        // The ',' is accepted as a thousands separator, so the text "1,024" gives 1024.
        if (!Poco::NumberParser::tryParseUnsigned(value.extract<std::string>(), parsed, ','))
            return false;
        result = parsed;
        return true;
    }
    return false;
}

void appendTelegramValue(const vormek::utility::PropertyCollection& telegram, const std::string& key,
                         FilterValueList& values)
{
    unsigned int value = 0;
    if (telegram.hasProperty(key) && toUnsigned(telegram.getProperty(key, Poco::Dynamic::Var()), value))
        values.push_back(static_cast<std::int32_t>(value));
}

FilterPtr makeListFilter(const std::string& key, const FilterValueList& values, bool match)
{
    auto filter = makeInListFilter(key, values, match ? FilterOperatorIn : FilterOperatorNotIn);
    // The expression is the leaf's own text, so the filter model can parse the filter again from
    // its settings when it applies the list.
    filter->settings().expression = filter->toExpression();
    return filter;
}

FilterPtr makeCustomFilter(const std::string& key, std::int32_t value)
{
    auto filter = std::make_shared<PropertyCollectionFilterInt>(key, value, FilterOperatorEqual);
    // Built directly rather than parsed, but the text written here is what the filter model parses
    // again on apply.
    filter->settings().expression = fmt::format("{} == {}", key, value);
    return filter;
}

FilterPtr parseFilterExpressionNoThrow(const std::string& expression)
{
    try {
        return parseFilterExpression(expression);
    } catch (...) {
        return nullptr;
    }
}

FilterPtr makeMessageCodeFilter(const vormek::utility::PropertyCollection& telegram)
{
    return makeTelegramListFilter(telegram, MessageCodeKey);
}

FilterPtr makeSourceFilter(const vormek::utility::PropertyCollection& telegram)
{
    return makeTelegramListFilter(telegram, SourceKey);
}

FilterPtr makeDestinationFilter(const vormek::utility::PropertyCollection& telegram)
{
    FilterValueList values;
    appendTelegramValue(telegram, DestinationKey, values);
    // A missing or unreadable address type reads as 0, so the filter then requires address type 0.
    const auto addressType = static_cast<std::int32_t>(telegramNumber(telegram, DestinationTypeKey));
    return makeDestinationListFilter(values, addressType, true);
}

FilterPtr makeHopCountFilter(const vormek::utility::PropertyCollection& telegram)
{
    return makeTelegramListFilter(telegram, HopCountKey);
}

FilterPtr makeTpduFilter(const vormek::utility::PropertyCollection& telegram)
{
    if (telegram.hasProperty(TpduFlagKey)) {
        const unsigned int flag = telegramNumber(telegram, TpduFlagKey);
        // With the flag set and a control value, the text always tests the flag against 1; e.g.
        // flag 1 and control 3 give "tpdu.data_control_flag == 1 and tpdu.control_data == 3".
        if (flag != 0 && telegram.hasProperty(TpduControlKey))
            return parseFilterExpressionNoThrow(fmt::format("{} == 1 and {} == {}", TpduFlagKey, TpduControlKey,
                                                            telegramNumber(telegram, TpduControlKey)));
        // Reached when the flag reads 0 or there is no control value; the flag is tested against
        // the number read.
        if (telegram.hasProperty(TpduNumberedKey))
            return parseFilterExpressionNoThrow(fmt::format("{} == {} and {} == {}", TpduFlagKey, flag,
                                                            TpduNumberedKey, telegramNumber(telegram, TpduNumberedKey)));
    }
    // Used when there is no flag property, or when neither the control value nor the numbered
    // property applies.
    return parseFilterExpressionNoThrow(fmt::format("{} == 0 and {} == 0", TpduFlagKey, TpduNumberedKey));
}

FilterPtr makeApciFilter(const vormek::utility::PropertyCollection& telegram)
{
    return makeTelegramListFilter(telegram, ApciKey);
}

FilterPtr makeKivoServiceFilter(const vormek::utility::PropertyCollection& telegram)
{
    return makeTelegramListFilter(telegram, KivoServiceKey);
}

FilterPtr makeKivoStartItemFilter(const vormek::utility::PropertyCollection& telegram)
{
    return makeTelegramListFilter(telegram, KivoStartItemKey);
}

FilterPtr makeKivoNumberOfItemsFilter(const vormek::utility::PropertyCollection& telegram)
{
    return makeTelegramListFilter(telegram, KivoNumberOfItemsKey);
}

FilterPtr makeInterfaceFilter(const vormek::utility::PropertyCollection& telegram)
{
    return makeTelegramListFilter(telegram, InterfaceKey);
}

FilterPtr makeMessageCodeListFilter(const FilterValueList& values, bool match)
{
    return makeListFilter(MessageCodeKey, values, match);
}

FilterPtr makeSourceListFilter(const FilterValueList& values, bool match)
{
    return makeListFilter(SourceKey, values, match);
}

FilterPtr makeDestinationListFilter(const FilterValueList& values, std::int32_t addressType, bool match)
{
    // The cast holds because makeListFilter always builds an InListFilterInt; the leaf only
    // supplies its text. Example: values {1, 2}, type 1 and match give "destination in [1, 2] and
    // control_field_2.destination_address_type == 1", parsed into an and-chain.
    auto list = std::static_pointer_cast<InListFilterInt>(makeListFilter(DestinationKey, values, match));
    return parseFilterExpressionNoThrow(
        fmt::format("{} and {} == {}", list->toExpression(), DestinationTypeKey, addressType));
}

FilterPtr makeApciListFilter(const FilterValueList& values, bool match)
{
    return makeListFilter(ApciKey, values, match);
}

FilterPtr makeKivoServiceListFilter(const FilterValueList& values, bool match)
{
    return makeListFilter(KivoServiceKey, values, match);
}

FilterPtr makeKivoStartItemListFilter(const FilterValueList& values, bool match)
{
    return makeListFilter(KivoStartItemKey, values, match);
}

FilterPtr makeKivoNumberOfItemsListFilter(const FilterValueList& values, bool match)
{
    return makeListFilter(KivoNumberOfItemsKey, values, match);
}

FilterPtr makeInterfaceListFilter(const FilterValueList& values, bool match)
{
    return makeListFilter(InterfaceKey, values, match);
}

}  // namespace qcl
