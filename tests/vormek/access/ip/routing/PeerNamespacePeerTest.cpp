// The peer namespace as the set-up after it finds it: its link is gone once it is, a link that an
// ended process left is cleared first, and an index has one holder at a time in a network
// namespace, so programs that use the same index side by side wait for each other.
#include "support/PeerNamespace.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvo::test {
namespace {

bool hasLink(const std::string& name)
{
    return ::if_nametoindex(name.c_str()) != 0;
}

class PeerNamespaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string reason = PeerNamespace::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
    }
};

// The kernel removes a namespace some time after its last process ends; a socket made inside keeps
// it for as long as the test wants.
TEST_F(PeerNamespaceTest, ItsLinkIsGoneWhenItIsWhileItsNamespaceLingers)
{
    auto peer = std::make_unique<PeerNamespace>(5);
    int lingering = -1;
    peer->runInside([&] { lingering = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); });
    ASSERT_GE(lingering, 0);
    ASSERT_TRUE(hasLink("tva5"));
    peer.reset();
    EXPECT_FALSE(hasLink("tva5"));
    EXPECT_NO_THROW(PeerNamespace again(5));
    ::close(lingering);
}

TEST_F(PeerNamespaceTest, ALinkAnEndedProcessLeftIsClearedFirst)
{
    ASSERT_EQ(runCommand("ip link add tva6 type veth peer name tvb6 2>&1").exitCode, 0);
    const PeerNamespace peer(6);
    EXPECT_FALSE(runCommand("ip -o addr show dev tva6 to " + peer.localAddress()).output.empty());
    EXPECT_FALSE(hasLink("tvb6"));  // in the peer namespace
}

TEST_F(PeerNamespaceTest, AnIndexHasOneHolderAtATime)
{
    auto first = std::make_unique<PeerNamespace>(7);
    std::promise<void> secondMade;
    std::promise<void> secondDone;
    // The second lives on a thread of its own until the end: its placeholder ends with that thread.
    std::thread second([&] {
        try {
            const PeerNamespace again(7);
            secondMade.set_value();
            secondDone.get_future().wait();
        } catch (...) {
            secondMade.set_exception(std::current_exception());
        }
    });
    auto made = secondMade.get_future();
    EXPECT_EQ(made.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    first.reset();
    EXPECT_NO_THROW(made.get());
    EXPECT_TRUE(hasLink("tva7"));
    secondDone.set_value();
    second.join();
}

}  // namespace
}  // namespace talvo::test
