/*
 * Each test decodes the packet into its own L_Data frame and checks the message code, TPDU type,
 * addresses and confirm flag against one address, so tests can be tried in turn on the same
 * packet.
 */
#include "kernel/ConfirmTelegrams.h"

#include "knx/Telegrams.h"
#include "knx/Tpdu.h"

namespace vormek::kernel {

namespace {

constexpr unsigned char LDataCon = 0x2E;

// Decodes into the caller's frame; false for bytes that are no valid cEMI telegram.
bool decode(const connector::PacketPtr& packet, knx::cemi::L_Data& frame)
{
    // A null packet fails every test without decoding.
    if (!packet)
        return false;
    try {
        frame.decode(packet->getBuffer());
    } catch (const Poco::Exception&) {
        return false;
    }
    return frame.isValid();
}

bool isDisconnectTo(const knx::cemi::L_Data& frame, unsigned short address)
{
    return knx::getTpduType(frame) == knx::T_Disconnect && frame.getDestinationAddress() == address;
}

}  // namespace

bool isConfirm(const connector::PacketPtr& packet, unsigned short address)
{
    knx::cemi::L_Data frame;
    // True for positive and negative confirmations alike; isNegativeConfirm adds the confirm flag.
    return decode(packet, frame) && frame.getMessageCode() == LDataCon && frame.getDestinationAddress() == address;
}

bool isNegativeConfirm(const connector::PacketPtr& packet, unsigned short address)
{
    knx::cemi::L_Data frame;
    return decode(packet, frame) && frame.getMessageCode() == LDataCon && frame.getDestinationAddress() == address
           && frame.getConfirm() != 0;
}

bool isDisconnectIndication(const connector::PacketPtr& packet, unsigned short address)
{
    knx::cemi::L_Data frame;
    return decode(packet, frame) && isDisconnectTo(frame, address);
}

bool isDisconnectFailed(const connector::PacketPtr& packet, unsigned short address)
{
    knx::cemi::L_Data frame;
    return decode(packet, frame) && isDisconnectTo(frame, address) && frame.getConfirm() != 0;
}

bool isPartnerDisconnect(const connector::PacketPtr& packet, unsigned short address)
{
    knx::cemi::L_Data frame;
    // Excluding L_Data.con leaves the indication of an incoming T_Disconnect, and naming the
    // address as source leaves only the partner's own.
    return decode(packet, frame) && frame.getMessageCode() != LDataCon && isDisconnectTo(frame, address)
           && frame.getSourceAddress() == address;
}

bool isConnectConfirm(const connector::PacketPtr& packet, unsigned short address)
{
    knx::cemi::L_Data frame;
    // Only a confirm flag of 0 counts, so a negative L_Data.con of the T_Connect is not a new
    // connection.
    return decode(packet, frame) && frame.getMessageCode() == LDataCon && knx::getTpduType(frame) == knx::T_Connect
           && frame.getDestinationAddress() == address && frame.getConfirm() == 0;
}

connector::PacketPtr receiveConfirm(connector::Connector& queue, unsigned short address, unsigned long timeoutMs)
{
    auto packet = queue.receive(timeoutMs);
    // Any other packet yields an empty pointer rather than an error, so a caller keeps receiving
    // until its own time runs out.
    if (isDisconnectIndication(packet, address) || isConfirm(packet, address))
        return packet;
    return nullptr;
}

}  // namespace vormek::kernel
