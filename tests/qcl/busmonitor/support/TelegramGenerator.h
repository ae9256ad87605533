// Test tool: random bus-monitor rows whose properties have the value types the frame describers
// produce (integers of every width, bool, float, text, byte vectors, time stamps), and random filter
// expressions and filter lists over their keys (the ten operators, and/or chains), with values drawn
// so that a good share of them match. Deterministic for a seed.
#pragma once

#include "filter/Filters.h"
#include "vormek/access/busmonitor/Row.h"

#include <random>
#include <string>

namespace talvo::test {

class TelegramGenerator
{
public:
    explicit TelegramGenerator(unsigned int seed);

    // A visible, unfiltered row with the number and about propertyCount properties.
    qcl::RowPtr row(int number, int propertyCount = 10);
    std::string expression();
    // One to four filters, each with a random action, colour, font style and active flag.
    qcl::Filters filterList();

private:
    std::string key();
    std::string text();
    std::string comparison();
    int pick(int below);

    std::mt19937 _random;
};

}  // namespace talvo::test
