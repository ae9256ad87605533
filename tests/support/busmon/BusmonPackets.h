// Test tool: KNX packets for the bus monitor, made from real bytes as interfaces deliver them.
//
//   cEMI L_Data (req, ind, con) with the control fields, addresses, TPDU and additional
//   information chosen field by field; standard or extended frame;
//   L_Busmon.ind carrying a raw TP1 frame: data frames and the one-byte link-layer
//   acknowledgements (ACK, NACK, BUSY, NACK+BUSY) and polls;
//   cEMI local management (M_PropRead, M_PropWrite, M_Reset);
//   whole KNXnet/IP frames (a cEMI message in a TUNNELLING_REQUEST or DEVICE_CONFIGURATION_REQUEST,
//   or any service with its body);
//   comment packets (TagPacket).
//
// The byte builders are plain functions; the packet functions wrap the bytes in the packet class a
// port would deliver (KnxPacket "knx", KnxNetIpPacket "KNXnet/IP", TagPacket), stamped with a time
// and an interface text. PacketMix serves streams of mixed packets for stress tests, fuzz seeds and
// benchmarks. Everything here is free of Qt, so benchmarks and fuzzers can use it. A PacketMix is
// used by one thread; the functions by any.
#pragma once

#include "connector/Packet.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace talvo::test::busmon {

using Bytes = std::vector<unsigned char>;

// cEMI message codes the builders use.
namespace code {
constexpr unsigned char LDataReq = 0x11;
constexpr unsigned char LDataInd = 0x29;
constexpr unsigned char LBusmonInd = 0x2B;
constexpr unsigned char LDataCon = 0x2E;
constexpr unsigned char MPropReadReq = 0xFC;
constexpr unsigned char MPropReadCon = 0xFB;
constexpr unsigned char MPropWriteReq = 0xF6;
constexpr unsigned char MPropWriteCon = 0xF5;
constexpr unsigned char MResetReq = 0xF1;
constexpr unsigned char MResetInd = 0xF0;
}  // namespace code

// Link-layer acknowledgement bytes on TP1.
namespace ack {
constexpr unsigned char Ack = 0xCC;
constexpr unsigned char Nack = 0x0C;
constexpr unsigned char Busy = 0xC0;
constexpr unsigned char NackBusy = 0x00;
}  // namespace ack

// Priorities as the control field codes them.
enum class Priority : unsigned char { System = 0, Normal = 1, Urgent = 2, Low = 3 };

// One L_Data telegram, field by field. The defaults are a standard group telegram 1.1.5 -> 1/2/3,
// low priority, not repeated, hop count 6, without additional information.
struct LData {
    unsigned char messageCode = code::LDataInd;
    Bytes additionalInfo;      // whole blocks (type, length, data), see additionalInfo()
    bool extended = false;     // extended frame (frame type flag 0)
    // The flags of control field 1 as they are coded: repeat 1 is "not repeated" on an indication
    // and "do not repeat" on a request; broadcast 0 is a system broadcast.
    bool repeatFlag = true;
    bool broadcastFlag = true;
    Priority priority = Priority::Low;
    bool ackRequest = false;
    bool confirmError = false; // confirm flag of a negative L_Data.con
    bool groupDestination = true;
    unsigned char hopCount = 6;
    unsigned char extendedFormat = 0;  // low nibble of control field 2
    unsigned short source = 0x1105;
    unsigned short destination = 0x0A03;
    Bytes tpdu{0x00, 0x81};   // from the TPCI byte on: A_GroupValue_Write 1

    // The cEMI message: code, additional information, control fields 1 and 2, addresses, length
    // (TPDU bytes after the TPCI), TPDU.
    Bytes cemi() const;
    // The same telegram as a raw TP1 frame (control field, [control field 2,] addresses, NPCI or
    // length, TPDU, checksum), as L_Busmon.ind carries it.
    Bytes tp1Frame() const;
};

// One additional-information block: type, length, data.
Bytes additionalInfo(unsigned char type, const Bytes& data);

// TPDUs: an APDU from its 10-bit APCI (data bits of short services included) and the bytes behind
// it, unnumbered; the same numbered (T_Data_Connected); and the control TPDUs.
Bytes apdu(unsigned short apci, const Bytes& data = {});
Bytes numbered(unsigned char sequence, Bytes tpdu);
Bytes tConnect();
Bytes tDisconnect();
Bytes tAck(unsigned char sequence);
Bytes tNack(unsigned char sequence);

// L_Busmon.ind with a status and a relative time stamp as additional information around a raw TP1
// frame: a data frame (LData::tp1Frame), a one-byte acknowledgement (see ack::) or a poll byte.
Bytes busmonitor(const Bytes& rawFrame, unsigned char status = 0x00, unsigned short timestamp = 0x1234);
Bytes busmonitorAck(unsigned char ackByte);

// Local management of the interface: M_PropRead/M_PropWrite req and con (the data of a con, or the
// value of a write; count 0 with one error byte makes the negative con), M_Reset.
Bytes propertyMessage(unsigned char messageCode, unsigned short objectType, unsigned char instance,
                      unsigned char propertyId, unsigned char count, unsigned short start, const Bytes& data = {});
Bytes resetMessage(unsigned char messageCode);

// KNXnet/IP: header and body; a cEMI message in a request of a connection (channel, sequence
// counter).
Bytes knxNetIpFrame(unsigned short serviceType, const Bytes& body);
Bytes tunnellingRequest(const Bytes& cemi, unsigned char channel = 1, unsigned char sequence = 0);
Bytes deviceConfigurationRequest(const Bytes& cemi, unsigned char channel = 1, unsigned char sequence = 0);

// Packets as a port delivers them, with a fresh time stamp and the interface text.
inline const std::string InterfaceText = "Test interface";
vormek::connector::PacketPtr knxPacket(const Bytes& cemi, const std::string& interfaceText = InterfaceText);
vormek::connector::PacketPtr knxNetIpPacket(const Bytes& frame, const std::string& interfaceText = InterfaceText);
vormek::connector::PacketPtr commentPacket(const std::string& text, int level = 0);

// A packet and the direction it is reported with (0 received, 1 sent).
struct DirectedPacket {
    vormek::connector::PacketPtr packet;
    int direction = 0;
};

// A reproducible stream of mixed packets: group and property services, T_Connect/T_Ack and
// numbered data, extended frames, additional information, L_Busmon with LL-ACKs, local management,
// KNXnet/IP frames and comments; each telegram built afresh from its fields.
class PacketMix
{
public:
    explicit PacketMix(unsigned int seed = 1);
    DirectedPacket next();
    // Only the bytes (cEMI for "knx" packets, a whole frame for "KNXnet/IP"), with the protocol.
    struct Sample {
        std::string protocol;
        Bytes bytes;
    };
    Sample nextBytes();

private:
    int pick(int below);
    std::mt19937 _random;
};

// Every kind of packet above once, named: the corpus of tests and fuzz seeds.
struct NamedSample {
    std::string name;
    std::string protocol;  // "knx" or "KNXnet/IP"
    Bytes bytes;
};
std::vector<NamedSample> sampleCorpus();

}  // namespace talvo::test::busmon
