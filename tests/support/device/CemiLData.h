// CemiLData: the fields of a cEMI L_Data telegram (message code, control fields, addresses and the
// transport PDU), taken apart from bytes and put together again. The simulated module and its tests
// use it to read and write telegrams byte by byte, without the SDK's formatters.
//
//   code | add.info length | add.info... | ctrl1 | ctrl2 | source (2) | destination (2) | length | TPDU
//
// The length byte counts the TPDU bytes after its first (TPCI) byte.
#pragma once

#include <optional>
#include <vector>

namespace talvo::test {

struct CemiLData
{
    using Bytes = std::vector<unsigned char>;

    static constexpr unsigned char Request = 0x11;
    static constexpr unsigned char Confirmation = 0x2E;
    static constexpr unsigned char Indication = 0x29;

    unsigned char messageCode = Indication;
    // Standard frame, not repeated, no system broadcast, system priority.
    unsigned char control1 = 0xB0;
    // Individual destination, hop count 6.
    unsigned char control2 = 0x60;
    unsigned short source = 0;
    unsigned short destination = 0;
    Bytes tpdu;  // from the TPCI byte on

    bool isGroup() const { return (control2 & 0x80) != 0; }
    // A negative L_Data.con has the confirm bit set.
    bool isNegative() const { return (control1 & 0x01) != 0; }

    // Nothing when the bytes are not a complete L_Data telegram (any message code is taken).
    static std::optional<CemiLData> parse(const Bytes& bytes);
    // Without additional information; an extended frame when the TPDU does not fit a standard one.
    Bytes encode() const;

    // A telegram with the given transport PDU from source to an individual or group destination.
    static CemiLData make(
        unsigned char messageCode, unsigned short source, unsigned short destination, bool group, const Bytes& tpdu);
};

// Transport control bytes (TPCI) and application PDUs, as the bytes of a TPDU.
namespace tpdu {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char Connect = 0x80;
constexpr unsigned char Disconnect = 0x81;

inline unsigned char ack(unsigned char sequence)
{
    return static_cast<unsigned char>(0xC2 | (sequence & 0x0F) << 2);
}
inline unsigned char nak(unsigned char sequence)
{
    return static_cast<unsigned char>(0xC3 | (sequence & 0x0F) << 2);
}

// An APDU: the 10-bit APCI (for the short services, the data bits included) and the bytes behind it.
Bytes apdu(unsigned short apci, const Bytes& data = {});
// The APDU as T_Data_Connected with a sequence number (an APDU as it is makes an unnumbered
// T_Data_Individual or T_Data_Broadcast: TPCI bits 0).
Bytes connected(unsigned char sequence, Bytes apdu);

bool isUnnumberedData(const Bytes& tpdu);
bool isConnectedData(const Bytes& tpdu);
bool isAck(const Bytes& tpdu);
bool isNak(const Bytes& tpdu);
unsigned char sequenceOf(const Bytes& tpdu);
// The 10-bit APCI of a data TPDU (0xFFFF when the TPDU is too short to hold one).
unsigned short apciOf(const Bytes& tpdu);

}  // namespace tpdu

}  // namespace talvo::test
