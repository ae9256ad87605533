// Shortening long names for the bus monitor's narrow columns: whole names first, else word by word.
#include "vormek/access/busmonitor/AbbreviationHolder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(AbbreviationHolder, WholeNamesThenWords)
{
    const std::pair<const char*, const char*> cases[] = {
        {"GroupValueWriteShort", "GrpValWrite"},
        {"PropertyValueResponse", "PropValResp"},
        {"GroupValueRead", "GrpValRead"},
        {"KNXIndividualAddress", "IndAddr"},  // a key, never cut into words
        {"Descriptor1", "Desc1"},
        {"Descriptor2", "Descriptor2"},       // digits do not start a word
        {"RF", "Rf"},
        {"ABC", "ABC"},                       // capitals alone are single-letter words
        {"PL Info", "PL"},
        {"PL Data", "PL Data"},               // the blank stays inside the word "PL "
        {"objectIndex", "objectIdx"},         // a lower-case start is its own word
        {"Tel.ratelimittimebase", "TelLimitBase"},
        {"DHCP/BootPServer", "DhcpServ"},
        {"ObjectIndexResponse", "ObjIdxResp"},
        {"propertyid", "propertyid"},
        {"", ""},
    };
    const qcl::AbbreviationHolder* holder = qcl::AbbreviationHolder::instance();
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(holder->abbreviate(name), expected) << name;
}

TEST(AbbreviationHolder, OneInstanceForAllThreads)
{
    std::vector<const qcl::AbbreviationHolder*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = qcl::AbbreviationHolder::instance(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto* holder : seen)
        EXPECT_EQ(holder, qcl::AbbreviationHolder::instance());
}

}  // namespace
