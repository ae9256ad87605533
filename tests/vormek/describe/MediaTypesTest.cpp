// The display text of a media-types bit set.
#include "describe/MediaTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaTypes, NamesTheSetMediaInOrder)
{
    const std::vector<std::pair<unsigned short, std::string>> cases{
        {0x00, "none"}, {0x01, "none"}, {0x02, "TP"}, {0x10, "RF"}, {0x36, "TP, PL, RF, IP"}, {0x24, "PL, IP"}, {0xC8, "none"}};
    for (const auto& [media, text] : cases)
        EXPECT_EQ(vormek::knx::mediaTypesToString(media), text) << media;
}

}  // namespace
