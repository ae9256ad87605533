// A test port on the mock port: its open succeeds, fails with a chosen exception or returns while
// the port stays closed, at once or when the test lets it; on demand it raises port events (5 terminated, 6 and 7 bus connected and
// disconnected) and delivers packets as received or sent, like an interface would. Its type
// "test.port", registered with the port factory, finds the ports a test sets (by description) when
// a scan enumerates it; it can also stand in for an interface type the factory cannot make (a
// serial one, say), registered under that type's key.
#pragma once

#include "access/core/MockPort.h"

#include <Poco/Exception.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace talvo::test {

class TestPort : public vormek::access::MockPort
{
public:
    using Ptr = std::shared_ptr<TestPort>;

    enum class OpenMode { Succeed, Fail, StayClosed };

    explicit TestPort(const std::string& description = {});
    ~TestPort() override;

    static constexpr const char* TypeKey = "test.port";

    static Ptr make(const std::string& description);
    // Registers "test.port" with the port factory (once).
    static void registerType();
    // Registers test ports under another type key (once per key).
    static void registerType(const std::string& typeKey);
    // The descriptions a scan of "test.port", or of another registered key, finds.
    static void setFound(const std::vector<std::string>& descriptions);
    static void setFound(const std::string& typeKey, const std::vector<std::string>& descriptions);

    void setOpenMode(OpenMode mode) { _openMode = mode; }
    // From now on an open waits, as for an interface that does not answer, until releaseOpen (or
    // for 30 s at most, longer than a test waits for it, so that a test of a fault fails instead of
    // hanging); then it ends as its mode says.
    void holdOpen();
    void releaseOpen();
    // Whether an open is waiting to be released.
    bool isOpenHeld();
    // Open fails with a copy of this exception (and OpenMode::Fail).
    void setOpenFailure(const Poco::Exception& failure);
    void setDescription(const std::string& description);

    std::string getDescription() const override;
    void raiseEvent(unsigned long code);
    // A two-byte packet delivered on the port's notification thread (0 received, 1 sent); with
    // stampedBy, as a connector inside the port passed it up: named by that connector.
    void deliverPacket(int direction, const std::string& stampedBy = {});

protected:
    void enumerateImpl(std::vector<vormek::utility::PropertyCollection>& endpoints) override;
    void openImpl() override;
    bool isOpenImpl() override;

private:
    OpenMode _openMode = OpenMode::Succeed;
    std::unique_ptr<Poco::Exception> _failure;
    std::mutex _holdLock;
    std::condition_variable _released;
    bool _holding = false;
    bool _waiting = false;
};

}  // namespace talvo::test
