/*
 * Converts between the kernel's link-layer telegrams and the interface's transport services inside
 * the port stack. send checks each downward packet: non-KNX packets and any message code but
 * L_Data.req pass on untouched, and the rest are mapped by their TPDU type and then confirmed
 * upwards with an L_Data.con. receive maps transport indications back to L_Data.ind and fills in
 * the source from the peer address that send last recorded. The peer address is therefore the only
 * link between the two directions.
 */
#include "stack/core/LocalTransportLayer.h"

#include "access/core/AccessPacket.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "stack/core/AbstractStack.h"

namespace vormek::stack {

namespace {

// cEMI message codes of the link and transport services.
constexpr unsigned char LDataReq = 0x11;
constexpr unsigned char LDataCon = 0x2E;
constexpr unsigned char LDataInd = 0x29;
constexpr unsigned char TDataConnectedReq = 0x41;
constexpr unsigned char TDataIndividualReq = 0x4A;
constexpr unsigned char TConnectReq = 0x43;
constexpr unsigned char TDisconnectReq = 0x44;
constexpr unsigned char TDataConnectedInd = 0x89;
constexpr unsigned char TDataIndividualInd = 0x94;

// The message code and the rest of a telegram, whatever its kind.
using AnyTelegram = knx::GenericTelegram<knx::BaseTelegramFormatter, 0x00, 1, 0>;
using Telegram = knx::FormatterReader<knx::cemi::L_Data>;

bool isKnxTelegram(const connector::PacketPtr& packet)
{
    return packet->getProtocol() == access::KnxProtocolName;
}

// The interface's transport service for a link-layer request of this kind; 0 for kinds that go
// down unchanged (group and broadcast data, acknowledgements).
unsigned char transportServiceOf(const knx::AbstractFrame& request)
{
    switch (knx::getTpduType(request)) {
    case knx::T_Data_Connected:
        return TDataConnectedReq;
    case knx::T_Data_Individual:
        return TDataIndividualReq;
    case knx::T_Connect:
        return TConnectReq;
    case knx::T_Disconnect:
        return TDisconnectReq;
    default:
        return 0;
    }
}

}  // namespace

void LocalTransportLayer::send(const connector::PacketPtr& packet)
{
    if (!isKnxTelegram(packet)) {
        stack().sendDown(getId(), packet);
        return;
    }
    // Anything but L_Data.req passes down unchanged and gets no confirmation.
    if (knx::FormatterReader<AnyTelegram>(packet->getBuffer()).getMessageCode() != LDataReq) {
        stack().sendDown(getId(), packet);
        return;
    }

    // The confirmation is prepared before any send, so it is ready to go up once the send below
    // returns.
    Telegram confirmation(packet->getBuffer());
    confirmation.setMessageCode(LDataCon);
    const auto confirmationPacket = std::make_shared<access::KnxPacket>(confirmation);

    Telegram converted(packet->getBuffer());
    // Read before setDestinationAddress(0) below clears it; it becomes the peer address.
    const unsigned short destination = converted.getDestinationAddress();
    const unsigned char service = transportServiceOf(converted);
    // Group, broadcast and other telegrams without a transport service go down as they came, but
    // they are still confirmed.
    if (service == 0) {
        stack().sendDown(getId(), packet);
    } else {
        converted.setMessageCode(service);
        converted.setControlField1(0);
        converted.setControlField2(0);
        converted.setSourceAddress(0);
        converted.setDestinationAddress(0);
        converted.setTpci(0);
        switch (service) {
        // For T_Connect and T_Disconnect nothing goes to the interface, so the confirmation
        // follows at once.
        case TConnectReq:
            _peerAddress.exchange(destination);
            break;
        case TDisconnectReq:
            _peerAddress.exchange(0);
            break;
        // An individual request also records its peer, so an answering T_Data_Individual.ind comes
        // up with that source address.
        case TDataIndividualReq:
            _peerAddress.exchange(destination);
            stack().sendDown(getId(), std::make_shared<access::KnxPacket>(converted));
            break;
        // T_Data_Connected: the peer stays the one set by the last T_Connect.
        default:
            stack().sendDown(getId(), std::make_shared<access::KnxPacket>(converted));
            break;
        }
    }
    // Reached only when the request was handled: a failed send has thrown past this point.
    stack().sendUp(getId(), confirmationPacket);
}

void LocalTransportLayer::receive(const connector::PacketPtr& packet)
{
    if (!isKnxTelegram(packet)) {
        stack().sendUp(getId(), packet);
        return;
    }
    // When toKnxPacket yields no packet, or the buffer is empty, the packet goes up unchanged.
    const auto knxPacket = access::toKnxPacket(packet, false);
    if (!knxPacket || knxPacket->getBuffer().empty()) {
        stack().sendUp(getId(), packet);
        return;
    }
    // The first byte is the message code: 0x89 is rebuilt as a numbered L_Data.ind, 0x94 as an
    // unnumbered one, and any other code goes up as it came.
    const unsigned char code = knxPacket->getBuffer().front();
    if (code != TDataConnectedInd && code != TDataIndividualInd) {
        stack().sendUp(getId(), packet);
        return;
    }
    Telegram indication(knxPacket->getBuffer());
    indication.setMessageCode(LDataInd);
    // After a T_Disconnect this is 0 until the next T_Connect or individual request.
    indication.setSourceAddress(_peerAddress.load());
    // Marked as sent to an individual address, not a group.
    indication.setDestinationAddressType(false);
    indication.setControlFlag(false);
    indication.setNumbered(code == TDataConnectedInd);
    stack().sendUp(getId(), std::make_shared<access::KnxPacket>(indication));
}

}  // namespace vormek::stack
