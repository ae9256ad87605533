// A telegram-level partner for the simulated module's own tests: it hands the module cEMI
// telegrams as a bus would and reads what the module sent back from its journal. The module
// handles telegrams on its own thread, so every exchange waits until the module is idle again.
#pragma once

#include "support/device/CemiLData.h"
#include "support/device/SimulatedModule.h"

#include <optional>
#include <vector>

namespace talvo::test {

inline constexpr unsigned short ModuleAddress = 0x1105;
inline constexpr unsigned short ClientAddress = 0x11FF;
inline constexpr unsigned short OtherAddress = 0x1201;

class ModuleClient
{
public:
    using Bytes = std::vector<unsigned char>;

    explicit ModuleClient(SimulatedModule& module, unsigned short address = ClientAddress);

    // Sends a TPDU (or a whole telegram) to the module and returns the telegrams it sent meanwhile.
    std::vector<CemiLData> send(const Bytes& tpdu, unsigned short source = ClientAddress);
    std::vector<CemiLData> sendTelegram(const Bytes& cemiLData);
    // The telegrams the module has sent since the last send (what timers made it send).
    std::vector<CemiLData> sentSince();

    // Transport connection with the client's own sequence numbering.
    void connect();
    void disconnect();
    // A connection-oriented request: expects the T_ACK, acknowledges the numbered answer and returns
    // its APDU (TPCI bits cleared); nothing when the module sent no answer.
    std::optional<Bytes> call(const Bytes& apdu);
    // A connectionless request (T_Data_Individual); the answer APDU, if any.
    std::optional<Bytes> callConnectionless(const Bytes& apdu);

    // The APDU of a data telegram, TPCI bits cleared.
    static Bytes apduOf(const CemiLData& telegram);

private:
    SimulatedModule& _module;
    unsigned short _address;
    unsigned char _sequence = 0;
    std::size_t _seen = 0;
};

}  // namespace talvo::test
