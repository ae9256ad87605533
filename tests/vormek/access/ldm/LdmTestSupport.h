// Shared set-up of the local device management tests: a scripted interface speaking one protocol
// and a KNX port over it whose protocol is set (so that its manager runs the matching back-end),
// plus small helpers to catch an exception and to look at the journal of the interface.
#pragma once

#include "support/HexBytes.h"
#include "support/ScriptedInterface.h"
#include "support/ScriptedPort.h"

#include "access/ldm/LocalDeviceManager.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace talvo::test::ldm {

using Bytes = std::vector<unsigned char>;
using Answer = ScriptedInterface::Answer;

struct ScriptedSetup
{
    // protocol: 1 EMI1, 2 EMI2, 4 cEMI; the interface supports only it unless more are given.
    explicit ScriptedSetup(unsigned int protocol, unsigned int supportedProtocols = 0)
        : interface(protocol)
        , port(interface)
    {
        if (supportedProtocols != 0)
            interface.setSupportedProtocols(supportedProtocols);
        interface.open();
        port.setProtocol(protocol);
    }

    vormek::access::LocalDeviceManager& manager() { return port.getLocalDeviceManager(); }

    // The requests as hex texts.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> texts;
        for (const Bytes& request : interface.getRequests())
            texts.push_back(hexText(request));
        return texts;
    }

    ScriptedInterface interface;
    ScriptedPort port;
};

// Runs the call and returns the exception it throws as E (fails the test when it throws nothing
// or something else). The display text and code are then checked by the caller.
template <typename E>
E thrownBy(const std::function<void()>& call)
{
    try {
        call();
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception " << typeid(e).name() << ": " << e.what();
        return E("unexpected exception");
    }
    ADD_FAILURE() << "no exception";
    return E("no exception");
}

// A tamper that replaces the answers to requests starting with the given bytes.
inline ScriptedInterface::Tamper replaceAnswers(const Bytes& requestStart, const std::vector<Answer>& answers)
{
    return [requestStart, answers](const Bytes& request, std::vector<Answer>& replies) {
        if (request.size() >= requestStart.size() && std::equal(requestStart.begin(), requestStart.end(), request.begin()))
            replies = answers;
    };
}

}  // namespace talvo::test::ldm
