// tshark's name tables (tshark -G values) against ours: every message code, interface object
// type, property datatype and KNXnet/IP service type that tshark names has a name here too, but
// for the codes listed below. The naming styles differ ("L_Data.req" / "L-Data.req", "Device" /
// "Dev"), so only the code sets are compared; the side-by-side table of both names, reviewed by
// hand, is tests/fixtures/describe/tshark-names.txt, and the test prints it again.
#include "describe/CodeTexts.h"
#include "describe/MessageCodes.h"
#include "describe/PropertyNames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <set>
#include <sstream>

namespace {

using Namer = std::function<std::string(unsigned int)>;

const std::string NoName = "\x01";

struct Table {
    std::string field;
    Namer ours;
    std::set<unsigned int> notNamedHere;
};

// tshark's (code, name) pairs of one value-string field.
std::vector<std::pair<unsigned int, std::string>> tsharkValues(const std::string& values, const std::string& field) {
    std::vector<std::pair<unsigned int, std::string>> entries;
    std::istringstream lines(values);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string kind, name, code, text;
        if (!std::getline(columns, kind, '\t') || kind != "V" || !std::getline(columns, name, '\t') ||
            name != field || !std::getline(columns, code, '\t'))
            continue;
        std::getline(columns, text);
        entries.emplace_back(static_cast<unsigned int>(std::stoul(code, nullptr, 0)), text);
    }
    return entries;
}

TEST(NameTablesWithTshark, EveryCodeTsharkNamesIsNamedHere) {
    ASSERT_TRUE(talvo::test::hasProgram("tshark")) << "tshark (package tshark) is missing";
    const talvo::test::CommandResult values = talvo::test::runCommand("tshark -G values 2>/dev/null");
    ASSERT_EQ(values.exitCode, 0);

    const std::vector<Table> tables{
        {"cemi.mc",
         [](unsigned int code) {
             const std::string name = vormek::knx::cemi::getMessageCodeName(code);
             return name == "Unknown" ? NoName : name;
         },
         {}},
        {"cemi.ot", [](unsigned int code) { return vormek::knx::getInterfaceObjectTypeName(code, NoName); }, {5}},
        {"cemi.pdt", [](unsigned int code) { return vormek::knx::getPropertyDataTypeName(code, NoName); }, {0x3F}},
        {"knxip.service",
         [](unsigned int code) {
             const std::string name = vormek::frame::knxnetip::getServiceTypeName(static_cast<unsigned short>(code));
             return name == "Unknown" ? NoName : name;
         },
         {0x0532, 0x0740, 0x0741, 0x0742, 0x0743}},
    };
    for (const Table& table : tables) {
        const auto entries = tsharkValues(values.output, table.field);
        EXPECT_GT(entries.size(), 10u) << table.field;
        std::set<unsigned int> unnamed;
        for (const auto& [code, tsharkName] : entries) {
            const std::string ours = table.ours(code);
            std::cout << table.field << "\t0x" << std::hex << code << std::dec << "\t" << tsharkName << "\t"
                      << (ours == NoName ? "-" : ours) << "\n";
            if (ours == NoName)
                unnamed.insert(code);
        }
        EXPECT_EQ(unnamed, table.notNamedHere) << table.field;
    }
}

}  // namespace
