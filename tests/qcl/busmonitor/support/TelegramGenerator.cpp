/*
 * Produces random rows, filter expressions and filter lists from a seeded generator, so a test can
 * repeat a run by reusing its seed. row fills a row with properties of mixed types under a few
 * shared keys. comparison and expression build filter text, and filterList parses that text into
 * filters with random settings. Every draw goes through pick, so the order of calls fixes which
 * values come out.
 */
#include "TelegramGenerator.h"

#include "filter/FilterExpression.h"

#include <Poco/Timestamp.h>
#include <fmt/format.h>

namespace talvo::test {

namespace {

// Few keys and texts, so that filters and telegrams meet often.
const char* const Keys[] = {"message_code", "frame.protocol", "level", "flag", "name", "frame.data"};
const char* const Texts[] = {"abc", "ABC", "l_ack", "lxack", "l_", "46", "-7", "1,000", "10", "9x",
                             "a%b", "axb", "true", "0x2E", "", "11 AB"};
// These patterns are drawn only for like and not_like.
const char* const Patterns[] = {"%", "%%", "l_%", "%ack", "%b%", "AB%", "ab%", "11%", "%46", "abc", "a%b", "%%%", "l_ack"};
const char* const Colors[] = {"tomato", "orange", "", "darkgray", "yellow"};

}  // namespace

TelegramGenerator::TelegramGenerator(unsigned int seed) : _random(seed) {}

int TelegramGenerator::pick(int below)
{
    // Returns 0 to below - 1, both ends included, so below must be at least 1.
    return std::uniform_int_distribution<int>(0, below - 1)(_random);
}

std::string TelegramGenerator::key()
{
    return Keys[pick(static_cast<int>(std::size(Keys)))];
}

std::string TelegramGenerator::text()
{
    return Texts[pick(static_cast<int>(std::size(Texts)))];
}

qcl::RowPtr TelegramGenerator::row(int number, int propertyCount)
{
    auto row = std::make_shared<qcl::Row>();
    row->number = number;
    row->protocol = QStringLiteral("knx");
    // Direction is Rx or Tx with even odds; start_item is empty half the time, otherwise a number
    // from 0 to 99.
    row->direction = pick(2) ? QStringLiteral("Rx") : QStringLiteral("Tx");
    row->start_item = pick(2) ? QString::number(pick(100)) : QString();
    // The timestamp is the current time, so unlike the other fields it does not follow from the
    // seed.
    row->timestamp = Poco::Timestamp().utcTime();
    for (int i = 0; i < propertyCount; ++i) {
        const std::string name = key();
        // Cases 6, 9 and 10 give texts, so about 3 in 11 properties are texts; case 8 falls to the
        // default and gives a Poco timestamp.
        switch (pick(11)) {
        // Signed values from -10 to 49, so negative numbers also occur.
        case 0: row->properties.setProperty(name, pick(60) - 10); break;
        case 1: row->properties.setProperty(name, static_cast<unsigned char>(pick(256))); break;
        // From 0 to 49000 in steps of 1000.
        case 2: row->properties.setProperty(name, static_cast<unsigned short>(pick(50) * 1000)); break;
        case 3: row->properties.setProperty(name, static_cast<unsigned int>(pick(60))); break;
        case 4: row->properties.setProperty(name, pick(2) == 1); break;
        // From 0 to 3.5 in steps of 0.5.
        case 5: row->properties.setProperty(name, pick(8) / 2.0); break;
        case 6:
        case 9:
        case 10: row->properties.setProperty(name, text()); break;
        case 7: row->properties.setProperty(name, std::vector<unsigned char>{0x11, static_cast<unsigned char>(pick(2) ? 0xAB : 0x46)}); break;
        default: row->properties.setProperty(name, Poco::Timestamp()); break;
        }
    }
    return row;
}

std::string TelegramGenerator::comparison()
{
    const std::string name = key();
    // like and not_like twice as often as the others.
    const int draw = pick(12);
    // A draw of 0 to 9 is used as the operator code itself; for example, a draw of 3 gives
    // operator 3, a draw of 10 gives like and a draw of 11 gives not_like.
    const std::int32_t op = draw < 10 ? draw : (draw == 10 ? qcl::FilterOperatorLike : qcl::FilterOperatorNotLike);
    const std::string token = qcl::filterOperatorText(op);
    if (op == qcl::FilterOperatorIn || op == qcl::FilterOperatorNotIn) {
        std::string list;
        // The list holds 0 to 3 numbers from -10 to 49, separated by commas, for example "[5,
        // -3]"; no numbers gives "[]".
        for (int i = pick(4); i > 0; --i)
            list += fmt::format("{}{}", list.empty() ? "" : ", ", pick(60) - 10);
        return fmt::format("{} {} [{}]", name, token, list);
    }
    std::string value;
    if (op == qcl::FilterOperatorLike || op == qcl::FilterOperatorNotLike) {
        value = Patterns[pick(static_cast<int>(std::size(Patterns)))];
    } else {
        // Any other operator gets a number half the time and a text otherwise.
        value = pick(2) ? std::to_string(pick(60) - 10) : text();
    }
    // Blanks, commas and brackets cannot be written in a value.
    if (value.empty() || value.find_first_of(" ,[]") != std::string::npos)
        value = "x";
    return fmt::format("{} {} {}", name, token, value);
}

std::string TelegramGenerator::expression()
{
    std::string result = comparison();
    // From 0 to 2 more comparisons are all joined by one conjunction, so "and" and "or" never mix
    // in one expression.
    const int more = pick(3);
    const char* conjunction = pick(2) ? "and" : "or";
    for (int i = 0; i < more; ++i)
        result += fmt::format(" {} {}", conjunction, comparison());
    return result;
}

qcl::Filters TelegramGenerator::filterList()
{
    qcl::Filters list;
    // From 1 to 4 filters, named counting down: with 3, they are "filter 3", "filter 2" and
    // "filter 1".
    for (int i = pick(4) + 1; i > 0; --i) {
        qcl::FilterPtr filter = qcl::parseFilterExpression(expression());
        qcl::FilterSettings& settings = filter->settings();
        // A filter is active four times in five.
        settings.active = pick(5) != 0;
        settings.action = pick(3);
        settings.color = Colors[pick(static_cast<int>(std::size(Colors)))];
        settings.font_style = pick(4);
        settings.name = fmt::format("filter {}", i);
        settings.type = pick(11);
        list.add(filter);
    }
    return list;
}

}  // namespace talvo::test
