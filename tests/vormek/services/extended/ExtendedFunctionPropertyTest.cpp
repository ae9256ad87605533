// Extended function property command and state read against a simulated module: the command or
// query reaches the function with its data, the answer's return code and data are stored, and
// return codes of 0x60 and above are raised as the matching negative response.
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

#include "services/ExtendedFunctionPropertyCommand.h"
#include "services/ExtendedFunctionPropertyStateRead.h"
#include "services/ServicesException.h"

#include <mutex>

namespace talvo::test::extended {
namespace {

using namespace vormek::services;

// The services address the object by type 0x0011 and instance 1; this slot number is used only to
// place that type in the module.
constexpr unsigned char SecurityObjectIndex = 4;
constexpr unsigned short SecurityObject = 0x0011;
constexpr unsigned char FunctionPid = 0x36;
// Service code of the module's answer to these requests, counted in the last test to show that the
// module sent exactly one answer of its own.
constexpr unsigned short FunctionPropertyExtStateResponse = 0x1D6;

class ExtendedFunctionPropertyTest : public ModuleServiceTest
{
protected:
    // Gives instance 1 of the security object a function whose answer is the current return code,
    // the marker byte 0xAB and then the request data echoed back. For example, with return code 0
    // and data 01 02 the answer is 00 AB 01 02.
    ExtendedFunctionPropertyTest()
    {
        module.setObjectType(SecurityObjectIndex, SecurityObject);
        // The handler and the test both use returnCode and calls, so every access on either side
        // goes through lock.
        module.setFunctionProperty(SecurityObjectIndex, FunctionPid, [this](bool command, const Bytes& data) {
            std::lock_guard<std::mutex> guard(lock);
            calls.emplace_back(command, data);
            // The service stores the first byte as its return code and the rest as its data, so
            // data checks always start with AB.
            Bytes answer{returnCode, 0xAB};
            answer.insert(answer.end(), data.begin(), data.end());
            return answer;
        });
    }

    // Applies to every answer given after this call, for both the command and the state read.
    void answerWith(unsigned char code)
    {
        std::lock_guard<std::mutex> guard(lock);
        returnCode = code;
    }

    // Returns a copy taken under the lock, so the test checks a fixed list while the handler may
    // still append to calls.
    std::vector<std::pair<bool, Bytes>> received()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }

    // Runs the service with two data bytes and checks what it stored and raised.
    template <typename S>
    void expectAnswer(unsigned char code, int exceptionCode, const std::string& text)
    {
        // A fresh service for each check, so its stored outputs can only come from this one call.
        S service(servicePort());
        const Bytes data = hexBytes("01 02");
        if (exceptionCode == 0) {
            EXPECT_TRUE(service.call(Target, SecurityObject, 1, FunctionPid, data));
        } else {
            expectServiceFailure<NegativeResponseException, false>(
                [&] { service.call(Target, SecurityObject, 1, FunctionPid, data); }, exceptionCode, text);
        }
        // Holds for failing codes too: the return code and data are stored before the negative
        // response is raised.
        EXPECT_EQ(service.output().getReturnCode(), code) << "stored before the return code is raised";
        // AB is the handler's marker and 01 02 is the echoed request; the return code byte is not
        // part of the stored data.
        EXPECT_EQ(service.output().getData(), hexBytes("AB 01 02"));
    }

    std::mutex lock;
    unsigned char returnCode = 0;
    // One entry per handler call: true for a command, false for a state read, with the data that
    // arrived.
    std::vector<std::pair<bool, Bytes>> calls;
};

TEST_F(ExtendedFunctionPropertyTest, CommandAndStateReadReachTheFunctionWithTheirData)
{
    ExtendedFunctionPropertyCommand command(servicePort());
    EXPECT_TRUE(command.call(Target, SecurityObject, 1, FunctionPid, hexBytes("01 02 03 04 05 06 07 08 09")));
    // The return code byte is split off, so the stored data is the marker plus all nine request
    // bytes.
    EXPECT_EQ(command.output().getData(), hexBytes("AB 01 02 03 04 05 06 07 08 09"));

    ExtendedFunctionPropertyStateRead state(servicePort());
    // A state read with no data still reaches the function and gets back only the marker.
    EXPECT_TRUE(state.call(Target, SecurityObject, 1, FunctionPid, {}));
    EXPECT_EQ(state.output().getReturnCode(), 0);
    EXPECT_EQ(state.output().getData(), hexBytes("AB"));

    const auto calls = received();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].first);
    EXPECT_EQ(calls[0].second, hexBytes("01 02 03 04 05 06 07 08 09")) << "nine bytes fit a 15-byte APDU";
    EXPECT_FALSE(calls[1].first);
    EXPECT_TRUE(calls[1].second.empty());
}

TEST_F(ExtendedFunctionPropertyTest, ReturnCodesFromSixtyHexAreNegativeResponses)
{
    struct Case
    {
        unsigned char code;
        int exceptionCode;  // 0: success
        std::string text;
    };
    // Codes up to 0x5F succeed. 0xF1, 0xF3 and 0xFE each map to their own code (0x20A1, 0x20A3,
    // 0x20AE), while 0x60, 0xA0 and 0xFF give the generic 0x200E.
    const std::vector<Case> cases{{0x00, 0, ""},
                                  {0x20, 0, ""},
                                  {0x5F, 0, ""},
                                  {0x60, 0x200E, "Negative Response"},
                                  {0xA0, 0x200E, "Negative Response"},
                                  {0xF1, 0x20A1, "NegativeResponse: Memory error"},
                                  {0xF3, 0x20A3, "NegativeResponse: Command impossible"},
                                  {0xFE, 0x20AE, "NegativeResponse: Data type conflict"},
                                  {0xFF, 0x200E, "Negative Response"}};
    for (const Case& answer : cases) {
        // Cast to int so the trace prints the code as a number rather than as a character.
        SCOPED_TRACE(static_cast<int>(answer.code));
        answerWith(answer.code);
        expectAnswer<ExtendedFunctionPropertyCommand>(answer.code, answer.exceptionCode, answer.text);
        expectAnswer<ExtendedFunctionPropertyStateRead>(answer.code, answer.exceptionCode, answer.text);
    }
}

// 0xF3 is raised as its own exception type, so callers can catch it apart from other negative
// responses.
TEST_F(ExtendedFunctionPropertyTest, CommandImpossibleIsItsOwnClass)
{
    answerWith(0xF3);
    ExtendedFunctionPropertyCommand command(servicePort());
    EXPECT_THROW(command.call(Target, SecurityObject, 1, FunctionPid, hexBytes("01")),
                 NegativeResponseCommandImpossibleException);
}

// Instance 2 has no function, so the module answers 0xFD with no data. The service stores that
// code and raises void address 0x20AD.
TEST_F(ExtendedFunctionPropertyTest, AMissingFunctionIsAVoidAddress)
{
    ExtendedFunctionPropertyStateRead state(servicePort());
    expectServiceFailure<NegativeResponseAddressVoidException>(
        [&] { state.call(Target, SecurityObject, 2, FunctionPid, {}); }, 0x20AD, "NegativeResponse: Void address");
    EXPECT_EQ(state.output().getReturnCode(), 0xFD);
    EXPECT_TRUE(state.output().getData().empty());
}

TEST_F(ExtendedFunctionPropertyTest, AnAnswerForAnotherObjectOrFromAnotherDeviceIsNotTaken)
{
    // Before its own answer, the module lets pass the same answer from another device and from
    // itself for another object type, instance and property, each with return code 0xF1.
    Faults faults;
    faults.tamperAnswer = [this](Bytes& bytes) {
        const CemiLData answer = *CemiLData::parse(bytes);
        auto inject = [this, &answer](const std::function<void(CemiLData&)>& change) {
            CemiLData copy = answer;
            // Byte 7 of the answer holds the return code. Setting it to 0xF1 means taking any
            // injected copy would raise a memory error.
            copy.tpdu[7] = 0xF1;
            change(copy);
            bus.inject(copy.encode());
        };
        inject([](CemiLData& t) { t.source = OtherDevice; });
        inject([](CemiLData& t) { t.tpdu[3] = 0x12; });  // object type 0x0012
        inject([](CemiLData& t) { t.tpdu[5] = 0x21; });  // instance 2
        inject([](CemiLData& t) { t.tpdu[6] = 0x37; });  // property 0x37
        // Returning true lets the module's real answer follow the injected ones.
        return true;
    };
    module.setFaults(faults);

    ExtendedFunctionPropertyCommand command(servicePort());
    EXPECT_TRUE(command.call(Target, SecurityObject, 1, FunctionPid, hexBytes("07")));
    // Return code 0 shows that none of the four 0xF1 answers was taken, even though each one came
    // first.
    EXPECT_EQ(command.output().getReturnCode(), 0);
    EXPECT_EQ(answers(FunctionPropertyExtStateResponse).size(), 1u);
}

}  // namespace
}  // namespace talvo::test::extended
