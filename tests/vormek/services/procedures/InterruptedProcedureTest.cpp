// The device procedures cut short at every point: a cancel of the service port, or a close of the
// port, as the interface is about to confirm each telegram of the procedure in turn (its requests,
// the T_Connect and the T_ACKs of a connection). The procedure ends with the cancel or the close
// itself, or, when that came too late to matter, with its result; never with a result made of a
// fallback. A caller told "cancelled" finds the device as it was; a write that had gone out says
// so. And the next run after each interruption does its work.
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "services/SwitchProgMode.h"
#include "services/procedures/ReadDeviceId.h"
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

#include <future>
#include <memory>
#include <mutex>

namespace talvo::test {
namespace {

namespace services = vormek::services;
using services::SwitchProgMode;
using services::procedures::ReadDeviceId;

constexpr unsigned char ProgModePid = 54;
constexpr unsigned short ProgModeMemory = 0x0060;
constexpr unsigned char IdPid = 252;
constexpr unsigned short IdMemory = 0xB625;
// Enough points for the longest procedure (memory way, connected, with every T_ACK).
constexpr int MaxPoints = 16;

enum class Interruption
{
    Cancel,
    Close,
};

class InterruptedProcedureTest : public ModuleServiceTest
{
protected:
    // The n-th L_Data.req that reaches the interface from now on is interrupted before the
    // interface confirms it: the cancel right there, the close from a thread of its own (the
    // closing port stops the interface's thread, which must not wait for it).
    void arm(Interruption how, int n)
    {
        auto trap = std::make_shared<Trap>();
        _trap = trap;
        bus.interface().setTamper([this, how, n, trap](const Bytes& request, std::vector<ScriptedInterface::Answer>&) {
            std::lock_guard<std::mutex> lock(trap->lock);
            if (trap->disarmed || request.empty() || request[0] != CemiLData::Request || ++trap->seen != n)
                return;
            trap->struck = true;
            if (how == Interruption::Cancel)
                servicePort()->cancel();
            else
                trap->closing = std::async(std::launch::async, [port = bus.port()] { port->close(); });
        });
    }

    // After a run: the interruption is over (one that struck late included), the port open again,
    // and a cancel that came after the run's last call (it is kept for the next call) used up.
    // Whether the interruption struck.
    bool settle()
    {
        std::shared_ptr<Trap> trap;
        trap.swap(_trap);
        bus.interface().setTamper({});
        std::future<void> closing;
        bool struck = false;
        {
            std::lock_guard<std::mutex> lock(trap->lock);
            trap->disarmed = true;
            closing = std::move(trap->closing);
            struck = trap->struck;
        }
        if (closing.valid())
            closing.get();
        if (!bus.port()->isOpen())
            bus.port()->open();
        try {
            servicePort()->waitCancellable(0);
        } catch (const services::OperationCancelledException&) {
        }
        // The last telegrams of the exchange that was cut short are through before the next run:
        // what the kernel makes of an old connection's telegrams that cross a new one is not these
        // tests' business.
        module.waitIdle();
        drainDevice(servicePort(), Target);
        return struck;
    }

    // What a cut-short run may end with: the interruption's own exception, or for a close after a
    // write went out, that the write may have reached the device.
    static void expectInterruption(Interruption how, const ServiceOutcome& outcome)
    {
        if (how == Interruption::Cancel)
            EXPECT_EQ(outcome.code, 0x2003) << outcome.text;
        else if (outcome.afterWrite)
            EXPECT_EQ(outcome.text.rfind("Outcome unknown, the write may have reached the device: Connection Disconnected", 0),
                      0u) << outcome.text;
        else
            EXPECT_EQ(outcome.code, 0x2010) << outcome.text;
    }

private:
    // One armed interruption; the interface's thread and the test's share it.
    struct Trap
    {
        std::mutex lock;
        bool disarmed = false;
        int seen = 0;
        bool struck = false;
        std::future<void> closing;
    };

    std::shared_ptr<Trap> _trap;
};

// The programming-mode switch runs connectionless (false) or connection-oriented (true).
class InterruptedSwitchTest : public InterruptedProcedureTest, public ::testing::WithParamInterface<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Modes, InterruptedSwitchTest, ::testing::Bool(), connectionModeName);

struct SwitchCase
{
    const char* name;
    bool enable;
    unsigned int realisationType;
    // Where the device keeps the byte (without the property it answers its read negatively).
    bool byProperty;
    unsigned char before;
    unsigned char after;
};

TEST_P(InterruptedSwitchTest, SwitchingProgrammingMode)
{
    const SwitchCase cases[] = {
        {"on, property", true, SwitchProgMode::RealisationUnknown, true, 0x80, 0x81},
        {"off, property", false, SwitchProgMode::RealisationUnknown, true, 0x81, 0x80},
        {"on, memory after the property", true, SwitchProgMode::RealisationUnknown, false, 0x00, 0x81},
        {"off, memory", false, SwitchProgMode::RealisationByMemory, false, 0x81, 0x00},
    };
    for (const SwitchCase& c : cases) {
        const auto reset = [&] {
            if (c.byProperty)
                module.setProperty(0, ProgModePid, {c.before}, 1);
            else
                module.removeProperty(0, ProgModePid);
            module.setMemory(ProgModeMemory, {c.before});
            module.clearJournal();
        };
        const auto byte = [&] {
            return c.byProperty ? module.getProperty(0, ProgModePid).at(0) : module.getMemory(ProgModeMemory, 1).at(0);
        };
        const auto run = [&](SwitchProgMode& procedure) {
            procedure.setConnectionOriented(GetParam());
            return outcomeOf([&] { procedure.call(Target, c.enable, c.realisationType); });
        };
        const unsigned int learnt = c.byProperty ? 1 : 2;
        for (Interruption how : {Interruption::Cancel, Interruption::Close}) {
            for (int point = 1; point <= MaxPoints; ++point) {
                SCOPED_TRACE(testing::Message() << c.name << (how == Interruption::Cancel ? ", cancel" : ", close")
                                                << " at telegram " << point);
                reset();
                SwitchProgMode procedure(servicePort());
                arm(how, point);
                const ServiceOutcome outcome = run(procedure);
                const bool struck = settle();
                const auto type = value<unsigned int>(procedure, services::keys::InputRealisationType);
                const std::size_t writes = requests(apci::PropertyWrite).size()
                                           + requests(apci::MemoryWrite, apci::ServiceMask).size();
                if (c.byProperty) {
                    EXPECT_TRUE(requests(apci::MemoryRead, apci::ServiceMask).empty()) << "a fallback to the memory";
                }
                if (outcome.code == 0) {
                    EXPECT_EQ(byte(), c.after);
                    EXPECT_EQ(type, learnt);
                } else {
                    expectInterruption(how, outcome);
                    EXPECT_EQ(type, c.realisationType) << "learnt from a run that failed";
                    if (outcome.code == 0x2003 && !outcome.afterWrite) {
                        EXPECT_EQ(byte(), c.before) << "cancelled, yet switched";
                        EXPECT_EQ(writes, 0u);
                    }
                    // Said of a cancel in the write's turn or a close after the write went out
                    // only, after the read was answered; after a cancel the write may not have left
                    // yet.
                    if (outcome.afterWrite) {
                        EXPECT_GE(c.byProperty ? answers(apci::PropertyResponse).size()
                                               : answers(apci::MemoryResponse, apci::ServiceMask).size(),
                                  1u);
                        EXPECT_LE(writes, 1u);
                    }
                }
                if (!struck) {
                    EXPECT_EQ(outcome.code, 0) << outcome.text;
                    break;
                }
                // The next run after the interruption.
                reset();
                SwitchProgMode next(servicePort());
                const ServiceOutcome again = run(next);
                EXPECT_EQ(again.code, 0) << again.text;
                EXPECT_EQ(byte(), c.after);
                ASSERT_LT(point, MaxPoints) << "the procedure was never left to finish";
            }
        }
    }
}

struct IdentityCase
{
    const char* name;
    bool property;
    unsigned short deviceId;
};

// Always connection-oriented.
TEST_F(InterruptedProcedureTest, IdentifyingTheDevice)
{
    const IdentityCase cases[] = {{"by property", true, 0x1234}, {"by memory", false, 0x0C29}};
    for (const IdentityCase& c : cases) {
        if (c.property) {
            Bytes value = ReadDeviceId::PropertyReference;
            const Bytes element2 = hexBytes("00 00 12 34 07 00 00 00 00 00");
            value.insert(value.end(), element2.begin(), element2.end());
            module.setProperty(0, IdPid, value, 10);
        } else {
            module.removeProperty(0, IdPid);
            module.setMemory(IdMemory, ReadDeviceId::MemoryReference);
        }
        for (Interruption how : {Interruption::Cancel, Interruption::Close}) {
            for (int point = 1; point <= MaxPoints; ++point) {
                SCOPED_TRACE(testing::Message() << c.name << (how == Interruption::Cancel ? ", cancel" : ", close")
                                                << " at telegram " << point);
                module.clearJournal();
                ReadDeviceId procedure(servicePort());
                arm(how, point);
                const ServiceOutcome outcome = outcomeOf([&] { procedure.call(Target); });
                const bool struck = settle();
                if (outcome.code == 0) {
                    EXPECT_EQ(procedure.state(), ReadDeviceId::StateIdentified) << "an interruption taken for a device";
                    EXPECT_EQ(procedure.deviceId(), c.deviceId);
                } else {
                    expectInterruption(how, outcome);
                    EXPECT_FALSE(outcome.afterWrite);
                }
                if (!struck) {
                    EXPECT_EQ(outcome.code, 0) << outcome.text;
                    break;
                }
                ReadDeviceId next(servicePort());
                const ServiceOutcome again = outcomeOf([&] { next.call(Target); });
                EXPECT_EQ(again.code, 0) << again.text;
                EXPECT_EQ(next.deviceId(), c.deviceId);
                ASSERT_LT(point, MaxPoints) << "the procedure was never left to finish";
            }
        }
    }
}

}  // namespace
}  // namespace talvo::test
