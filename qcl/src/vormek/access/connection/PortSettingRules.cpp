/*
 * Checks port setting values against a fixed rule table keyed by the SDK's setting keys: each rule
 * says whether the value must be an IPv4 address, an IPv4 multicast address or a number within an
 * inclusive range. Lookup is a linear search over the table, and keys without a rule pass every
 * check. Refusals are user texts translated in one context.
 */
#include "vormek/access/connection/PortSettingRules.h"

#include "access/ip/routing/RoutingPortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <array>

namespace qcl {

namespace {

using namespace vormek::access;

const char* const TranslationContext = "qcl::PortSettingRules";

enum class Holds
{
    Address,
    MulticastAddress,
    Number,
};

struct Rule
{
    // Points at the SDK's key constant; ruleOf compares the strings by value.
    const std::string* key;
    Holds holds;
    SettingRange range;  // Number only
};

const Rule* ruleOf(const std::string& key)
{
    // Built on first use.
    static const Rule rules[] = {
        {&keys::TunnelingIpAddress, Holds::Address, {}},
        {&keys::NetworkInterface, Holds::Address, {}},
        {&keys::RoutingNetworkInterface, Holds::Address, {}},
        {&keys::RoutingMulticastAddress, Holds::MulticastAddress, {}},
        {&keys::TunnelingServerPort, Holds::Number, {1, 65535}},
    };
    for (const Rule& rule : rules) {
        if (*rule.key == key)
            return &rule;
    }
    return nullptr;
}

// The four numbers of a dotted IPv4 address, or nothing when the text is none.
std::optional<std::array<unsigned int, 4>> ipv4Parts(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // E.g. "192.168.1" and "1.2.3.4.5" are refused here.
    if (parts.size() != 4)
        return std::nullopt;
    std::array<unsigned int, 4> numbers{};
    for (int index = 0; index < 4; ++index) {
        const QString& part = parts[index];
        const bool digitsOnly = std::all_of(part.begin(), part.end(), [](QChar c) { return c >= '0' && c <= '9'; });
        // Refuses empty parts, parts over three characters, non-digits and leading zeros: "01"
        // fails while "0" passes, and "+1" fails the digit test.
        if (part.isEmpty() || part.size() > 3 || !digitsOnly || (part.size() > 1 && part.startsWith('0')))
            return std::nullopt;
        numbers[index] = part.toUInt();
        // Three digits can still exceed 255, e.g. "256".
        if (numbers[index] > 255)
            return std::nullopt;
    }
    return numbers;
}

QString addressRefusal(const QString& text, bool multicast)
{
    const auto parts = ipv4Parts(text);
    if (!parts)
        return QCoreApplication::translate(TranslationContext,
                                           "'%1' is not an IPv4 address (four numbers 0 - 255 without leading "
                                           "zeros, separated by dots, such as 192.168.1.10)")
            .arg(text);
    if (multicast && ((*parts)[0] < 224 || (*parts)[0] > 239))
        return QCoreApplication::translate(TranslationContext,
                                           "%1 is not an IPv4 multicast address (224.0.0.0 - 239.255.255.255)")
            .arg(text);
    return QString();
}

}  // namespace

QString portSettingRefusal(const std::string& key, const Poco::Dynamic::Var& value)
{
    const Rule* rule = ruleOf(key);
    if (!rule)
        return QString();
    if (rule->holds == Holds::Number) {
        // Throws the Poco conversion exception for a value that does not convert to a number.
        const auto number = value.convert<unsigned int>();
        // Inclusive bounds: for the server port 0 is refused and 65535 passes.
        if (number >= rule->range.minimum && number <= rule->range.maximum)
            return QString();
        return QCoreApplication::translate(TranslationContext, "%1 is outside %2 - %3")
            .arg(number)
            .arg(rule->range.minimum)
            .arg(rule->range.maximum);
    }
    // Address rules read the value as text.
    return addressRefusal(QString::fromStdString(value.convert<std::string>()),
                          rule->holds == Holds::MulticastAddress);
}

std::optional<SettingRange> portSettingRange(const std::string& key)
{
    const Rule* rule = ruleOf(key);
    // Address rules have no range.
    if (!rule || rule->holds != Holds::Number)
        return std::nullopt;
    return rule->range;
}

}  // namespace qcl
