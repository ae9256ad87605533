/*
 * Runs EMI2 local device management by treating the interface as a device reached over a local
 * transport connection. Each exchange opens a receive queue on the port before its first send,
 * connects with T_Connect, and sends application PDUs through sendData, which waits on a queue of
 * its own for the matching confirmation. The answer is then taken from the outer queue with
 * waitDataInd and checked against what was asked. The connection is closed with errors ignored.
 * Memory writes sit between two load-state events on the given object index, and memory addresses
 * are looked up from the port's mask version on every call.
 */
#include "access/ldm/LocalDeviceManagementEmi2.h"

#include "access/core/AccessPacket.h"
#include "access/core/CheckedRead.h"
#include "access/core/Exception.h"
#include "access/core/KnxPort.h"
#include "access/ip/details/ByteOrder.h"
#include "connector/QueueConnector.h"
#include "knx/GreedyFormatter.h"
#include "knx/MaskVersionAddresses.h"
#include "knx/TelegramReceiver.h"
#include "knx/Telegrams.h"
#include "knx/emi2/Pei.h"
#include "knx/emi2/TControlFrame.h"
#include "knx/emi2/TDataFrame.h"
#include "utility/Timeout.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::access {

namespace {

using Bytes = std::vector<unsigned char>;
using namespace knx::emi2;

// Confirmations, connect and disconnect confirmations, and every application answer wait up to
// this long.
constexpr unsigned int ConfirmationTimeoutMs = 1000;
// The plain Reset_Ind after a restart is only awaited briefly, since its absence is tolerated.
constexpr unsigned int ResetIndTimeoutMs = 50;
// Overall deadline for the transport-level reset that follows a confirmed restart.
constexpr unsigned int ResetAfterRestartTimeoutMs = 5500;

constexpr unsigned char DeviceObjectIndex = 0;
constexpr unsigned char AddressTableObjectIndex = 1;
// Written with a ten-byte event whose first byte is the load event; the answer carries the
// resulting state.
constexpr unsigned char PidLoadStateControl = 5;
constexpr unsigned char PidSerialNumber = 11;
constexpr unsigned char PidManufacturerId = 12;

// Each event is paired with the state it must produce: start loading (1) must answer loading (2),
// and load completed (2) must answer loaded (1).
constexpr unsigned char LoadEventStartLoading = 1;
constexpr unsigned char LoadEventLoadCompleted = 2;
constexpr unsigned char LoadStateLoaded = 1;
constexpr unsigned char LoadStateLoading = 2;

// The logger is looked up once, on the first call, and kept in a function-local static.
Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManagementEmi2");
    return instance;
}

// The level is checked first so nothing is logged below information level.
void information(const char* text)
{
    if (logger().information())
        logger().information(text, __FILE__, __LINE__);
}

// Runs the step; a failure is only logged.
template <typename Step>
void ignoringErrors(const Step& step)
{
    // Only Poco exceptions are swallowed; anything else still propagates to the caller.
    try {
        step();
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning("Ignored: " + e.displayText(), __FILE__, __LINE__);
    }
}

// Big-endian, and bits above 16 are dropped: 0x1203 gives {0x12, 0x03}, and so does 0x11203.
Bytes wordBytes(unsigned int value)
{
    return {static_cast<unsigned char>((value >> 8) & 0xFF), static_cast<unsigned char>(value & 0xFF)};
}

// The PDU a T_Data_Connected.con must carry: any content, the APCI of the PDU that was sent.
class ConfirmedPdu : public Abstract_A_PDU
{
public:
    // The greedy formatter takes whatever payload the confirmation carries, so only the APCI
    // decides whether a confirmation belongs to the sent PDU.
    explicit ConfirmedPdu(unsigned short apci)
        : _apci(apci)
    {
        addFormatter(&_content);
    }

    // Reports the APCI of the PDU that was sent, which is what the incoming confirmation must
    // match.
    unsigned short getApci() const override { return _apci; }

private:
    unsigned short _apci;
    knx::GreedyFormatter _content;
};

// Asks for exactly one element starting at index 1; readProperty relies on this when it demands a
// count of 1.
std::shared_ptr<A_PropertyValue_Read_PDU> propertyRead(unsigned char objectIndex, unsigned char propertyId)
{
    auto pdu = std::make_shared<A_PropertyValue_Read_PDU>();
    auto& payload = pdu->getPayloadFormatter();
    payload.setObjectIndex(objectIndex);
    payload.setPropertyId(propertyId);
    payload.setCount(1);
    payload.setStartIndex(1);
    return pdu;
}

// The data is written as one element at start index 1, mirroring propertyRead.
std::shared_ptr<A_PropertyValue_Write_PDU> propertyWrite(unsigned char objectIndex, unsigned char propertyId,
                                                         const Bytes& data)
{
    auto pdu = std::make_shared<A_PropertyValue_Write_PDU>();
    auto& payload = pdu->getPayloadFormatter();
    payload.setObjectIndex(objectIndex);
    payload.setPropertyId(propertyId);
    payload.setCount(1);
    payload.setStartIndex(1);
    payload.setData(data);
    return pdu;
}

// An answer for other coordinates than asked for is not this exchange's answer.
void checkPropertyResponse(const knx::PropertyValue_Data_Formatter& response, unsigned char objectIndex,
                           unsigned char propertyId, const std::string& failure)
{
    // Start index 1 is checked because every request built here uses it.
    if (response.getObjectIndex() != objectIndex || response.getPropertyId() != propertyId ||
        response.getStartIndex() != 1)
        throw InvalidTelegramException(fmt::format("{}: Unexpected response (objectIndex={}, pid={}, start={})", failure,
                                                   response.getObjectIndex(), response.getPropertyId(),
                                                   response.getStartIndex()));
}

// The interface's reset indication after a confirmed restart arrives as a transport packet.
void waitForResetAfterRestart(connector::ScopedQueueConnectorRxQueue& queue)
{
    // The receiver listens for Reset_Ind_A0 frames on the caller's queue, which was opened before
    // the restart was sent.
    knx::emi2::Reset_Ind_A0 reset;
    knx::TelegramReceiver receiver(queue, reset);
    const utility::Timeout timeout(static_cast<int>(ResetAfterRestartTimeoutMs));
    // Keeps receiving until the deadline; the first telegram that converts to a transport packet
    // ends the wait, otherwise TimeoutException is thrown.
    while (!timeout.isExpired()) {
        if (toTransportPacket(receiver.receive(ResetAfterRestartTimeoutMs), false))
            return;
    }
    throw Poco::TimeoutException();
}

}  // namespace

LocalDeviceManagementEmi2::LocalDeviceManagementEmi2(KnxPort& port)
    : LocalDeviceManagement(port)
{
}

// The queue exists before T_Connect.req goes out, so the confirmation cannot slip past the wait.
void LocalDeviceManagementEmi2::connect()
{
    connector::ScopedQueueConnectorRxQueue queue(port());
    T_Connect_Req request;
    sendTelegram(request);
    T_Connect_Con confirmation;
    waitTelegram(queue, confirmation, "T_Connect.con", ConfirmationTimeoutMs);
}

void LocalDeviceManagementEmi2::disconnect()
{
    connector::ScopedQueueConnectorRxQueue queue(port());
    T_Disconnect_Req request;
    sendTelegram(request);
    T_Disconnect_Con confirmation;
    waitTelegram(queue, confirmation, "T_Disconnect.con", ConfirmationTimeoutMs);
}

// Called once an answer is already in hand, so a failed disconnect cannot discard a result that
// was read.
void LocalDeviceManagementEmi2::disconnectIgnoringErrors()
{
    ignoringErrors([this] { disconnect(); });
}

// Uses its own queue for the confirmation; the caller's earlier queue keeps collecting the
// indication that follows.
void LocalDeviceManagementEmi2::sendData(const Abstract_A_PDU::Ptr& pdu)
{
    connector::ScopedQueueConnectorRxQueue queue(port());
    T_Data_Connected_Req request;
    request.setApdu(pdu);
    sendTelegram(request);
    T_Data_Connected_Con confirmation;
    // A placeholder PDU with the sent APCI lets the wait accept the confirmation whatever its
    // content.
    confirmation.setApdu(std::make_shared<ConfirmedPdu>(pdu->getApci()));
    waitTelegram(queue, confirmation, "T_Data_Connected.con", ConfirmationTimeoutMs);
}

// The expected PDU is filled in by the wait, and callers read the decoded fields from it
// afterwards.
void LocalDeviceManagementEmi2::waitDataInd(connector::ScopedQueueConnectorRxQueue& queue,
                                            const Abstract_A_PDU::Ptr& expected)
{
    T_Data_Connected_Ind indication;
    indication.setApdu(expected);
    waitTelegram(queue, indication, "T_Data_Connected.ind", ConfirmationTimeoutMs);
}

// The outer queue is opened before connect and the send, so the memory response is held in it
// while sendData waits for the confirmation.
Bytes LocalDeviceManagementEmi2::readMemory(unsigned short address, unsigned char size)
{
    connector::ScopedQueueConnectorRxQueue queue(port());
    connect();

    auto request = std::make_shared<A_Memory_Read_PDU>();
    request->setApciData(size);
    request->getPayloadFormatter().setAddress(address);
    sendData(request);

    auto response = std::make_shared<A_Memory_Response_PDU>();
    waitDataInd(queue, response);
    const std::string failure = fmt::format("Read local device memory failed (address={}, size={})", address, size);
    // A response carrying zero bytes in the APCI is the interface's refusal.
    if (response->getApciData() == 0)
        throw InvalidTelegramException(failure + ": Negative response (e.g. Memory access denied)");
    const Bytes& data = response->getPayloadFormatter().getData();
    // Address, announced count and actual data length must all match the request: a 2-byte read
    // answered with 1 byte fails here.
    if (response->getPayloadFormatter().getAddress() != address || response->getApciData() != size ||
        data.size() != size)
        throw InvalidTelegramException(fmt::format("{}: Unexpected response (address={}, size={})", failure,
                                                   response->getPayloadFormatter().getAddress(), data.size()));
    // The connection is closed only after the response passed every check.
    disconnectIgnoringErrors();
    return data;
}

// Order is connect, start loading, memory write, load completed, disconnect; the object must
// report the expected state at each load step.
void LocalDeviceManagementEmi2::writeMemory(unsigned short address, const Bytes& data, unsigned char objectIndex)
{
    connector::ScopedQueueConnectorRxQueue queue(port());
    connect();
    setLocalLoadState(queue, objectIndex, LoadEventStartLoading, LoadStateLoading);

    auto request = std::make_shared<A_Memory_Write_PDU>();
    // The size travels in the APCI as a single byte.
    request->setApciData(static_cast<unsigned char>(data.size()));
    request->getPayloadFormatter().setAddress(address);
    request->getPayloadFormatter().setData(data);
    try {
        sendData(request);
    } catch (const Poco::Exception&) {
        // The address table must not stay in the loading state after a failed write.
        ignoringErrors([&] { setLocalLoadState(queue, objectIndex, LoadEventLoadCompleted, LoadStateLoaded); });
        disconnectIgnoringErrors();
        throw;
    }
    // If completing the load fails, the connection is still closed before the error is rethrown.
    try {
        setLocalLoadState(queue, objectIndex, LoadEventLoadCompleted, LoadStateLoaded);
    } catch (const Poco::Exception&) {
        disconnectIgnoringErrors();
        throw;
    }
    disconnectIgnoringErrors();
}

void LocalDeviceManagementEmi2::setLocalLoadState(connector::ScopedQueueConnectorRxQueue& queue,
                                                  unsigned char objectIndex, unsigned char loadEvent,
                                                  unsigned char expectedState)
{
    // Only the first byte carries the event; the remaining nine stay zero.
    Bytes event(10, 0);
    event[0] = loadEvent;
    sendData(propertyWrite(objectIndex, PidLoadStateControl, event));

    auto response = std::make_shared<A_PropertyValue_Response_PDU>();
    waitDataInd(queue, response);
    const auto& payload = response->getPayloadFormatter();
    const std::string failure =
        fmt::format("Set local load state failed (objectIndex={}, loadEvent={})", objectIndex, loadEvent);
    checkPropertyResponse(payload, objectIndex, PidLoadStateControl, failure);
    // A response without elements means the interface refused the load event.
    if (payload.getCount() == 0)
        throw InvalidTelegramException(failure + ": Negative response");
    const Bytes& state = payload.getData();
    // Exactly one state byte must equal the expected state: after load completed a reply of 2
    // fails with get=2, and an empty reply reports none.
    if (state.size() != 1 || state[0] != expectedState) {
        const std::string got = state.empty() ? std::string("none") : std::to_string(state[0]);
        throw InvalidTelegramException(
            fmt::format("{}: Not expected load state (expected={}, get={})", failure, expectedState, got));
    }
}

// Disconnects right after the coordinate check, so a negative or odd count still closes the
// connection before throwing.
Bytes LocalDeviceManagementEmi2::readProperty(unsigned char objectIndex, unsigned char propertyId)
{
    connector::ScopedQueueConnectorRxQueue queue(port());
    connect();
    sendData(propertyRead(objectIndex, propertyId));

    auto response = std::make_shared<A_PropertyValue_Response_PDU>();
    waitDataInd(queue, response);
    const auto& payload = response->getPayloadFormatter();
    const std::string failure =
        fmt::format("Read local device property failed (objectIndex={}, pid={})", objectIndex, propertyId);
    checkPropertyResponse(payload, objectIndex, propertyId, failure);
    disconnectIgnoringErrors();
    // One element was requested, so any count other than 1 is an error, and count 0 is reported as
    // a negative response.
    if (payload.getCount() != 1)
        throw InvalidTelegramException(payload.getCount() == 0
                                           ? failure + ": Negative response"
                                           : fmt::format("{}: Unexpected count {}", failure, payload.getCount()));
    return payload.getData();
}

// Wrong coordinates give InvalidTelegramException; a refusal gives WriteLocalDeviceMgmtException
// carrying refusedText.
void LocalDeviceManagementEmi2::writeProperty(unsigned char objectIndex, unsigned char propertyId, const Bytes& data,
                                              const std::string& refusedText)
{
    connector::ScopedQueueConnectorRxQueue queue(port());
    connect();
    sendData(propertyWrite(objectIndex, propertyId, data));

    auto response = std::make_shared<A_PropertyValue_Response_PDU>();
    waitDataInd(queue, response);
    const auto& payload = response->getPayloadFormatter();
    checkPropertyResponse(
        payload, objectIndex, propertyId,
        fmt::format("Write local device property failed (objectIndex={}, pid={})", objectIndex, propertyId));
    disconnectIgnoringErrors();
    // A response without elements is the interface refusing the value.
    if (payload.getCount() == 0)
        throw WriteLocalDeviceMgmtException(refusedText);
}

// Looked up again on every call from the port's mask version, so it follows the interface
// currently attached.
unsigned short LocalDeviceManagementEmi2::addressTableLengthAddress()
{
    return knx::getAddressTableLengthAddress(static_cast<unsigned short>(port().getMaskVersion()));
}

unsigned short LocalDeviceManagementEmi2::individualAddressAddress()
{
    return knx::getIndividualAddressAddress(static_cast<unsigned short>(port().getMaskVersion()));
}

// Only a confirmation timeout is tolerated and marks the restart as unconfirmed; any other failure
// from connect or sendData propagates.
void LocalDeviceManagementEmi2::restart()
{
    connector::ScopedQueueConnectorRxQueue queue(port());
    information("restart ...");
    connect();
    bool confirmed = true;
    try {
        sendData(std::make_shared<A_Restart_PDU>());
    } catch (const TelegramTimeoutException&) {
        confirmed = false;
    }
    // The short Reset_Ind wait happens whether or not the restart was confirmed.
    try {
        knx::emi2::Reset_Ind resetInd;
        waitTelegram(queue, resetInd, "Reset_Ind", ResetIndTimeoutMs);
    } catch (const std::exception&) {
        // The interface need not send it.
    }
    // The long wait for the transport-level reset is spent only when the interface confirmed the
    // restart.
    if (confirmed) {
        try {
            waitForResetAfterRestart(queue);
        } catch (const std::exception&) {
            // Nor this one.
        }
    }
    information("... restart DONE");
}

// Only the low byte selects the layer, but the argument is returned unchanged with any higher
// bits.
unsigned int LocalDeviceManagementEmi2::writeLayer(unsigned int layer)
{
    information("write Layer ...");
    PEI_Switch_Req layerSwitch;
    switch (layer & 0xFF) {
    case LayerLink:
        layerSwitch.setLinkLayer();
        break;
    case LayerBusmonitor:
        layerSwitch.setBusmonitor();
        break;
    default:
        throw UnsupportedLayerException();
    }
    // The switch itself gets no confirmation; the PEI_Identify exchange afterwards shows the
    // interface still answers.
    sendTelegram(layerSwitch);

    // Opened after the switch and before the identify request, so only the identify confirmation
    // is awaited on it.
    connector::ScopedQueueConnectorRxQueue queue(port());
    PEI_Identify_Req identify;
    sendTelegram(identify);
    PEI_Identify_Con identity;
    waitTelegram(queue, identity, "PEI_Identify.Con", ConfirmationTimeoutMs);
    information("... write Layer DONE");
    return layer;
}

unsigned int LocalDeviceManagementEmi2::readLayer()
{
    unsupported("Read layer is not supported in EMI2");
}

unsigned int LocalDeviceManagementEmi2::readSupportedLayers()
{
    unsupported("Read supported layers is not supported in EMI2");
}

unsigned int LocalDeviceManagementEmi2::readMaskVersion()
{
    connector::ScopedQueueConnectorRxQueue queue(port());
    connect();
    auto request = std::make_shared<A_DeviceDescriptor_Read_PDU>();
    // Requests descriptor type 0; the decoded value of the response is returned after
    // disconnecting.
    request->setApciData(0);
    sendData(request);
    auto response = std::make_shared<A_DeviceDescriptor_Response_PDU>();
    waitDataInd(queue, response);
    disconnectIgnoringErrors();
    return response->getPayloadFormatter().getValue();
}

unsigned short LocalDeviceManagementEmi2::readMediaTypes()
{
    unsupported("Media types is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeIndividualAddress(unsigned int address)
{
    // Written as two big-endian bytes inside the load-state bracket of the address-table object,
    // then read back to verify.
    writeMemory(individualAddressAddress(), wordBytes(address), AddressTableObjectIndex);
    verifyIndividualAddress(address, "Individual address was not written");
}

unsigned int LocalDeviceManagementEmi2::readIndividualAddress()
{
    // The two bytes are decoded big-endian from offset 0.
    return readUInt16BigEndian(readMemory(individualAddressAddress(), 2), 0);
}

void LocalDeviceManagementEmi2::writePlDomainAddress(unsigned int)
{
    unsupported("PL domain address is not supported in EMI2");
}

unsigned int LocalDeviceManagementEmi2::readPlDomainAddress()
{
    unsupported("PL domain address is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeRfDomainAddress(const Bytes&)
{
    unsupported("RF domain address is not supported in EMI2");
}

Bytes LocalDeviceManagementEmi2::readRfDomainAddress()
{
    unsupported("RF domain address is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeSerialNumber(const Bytes& serialNumber)
{
    writeProperty(DeviceObjectIndex, PidSerialNumber, serialNumber, "Serial number was not written");
}

Bytes LocalDeviceManagementEmi2::readSerialNumber()
{
    return readProperty(DeviceObjectIndex, PidSerialNumber);
}

void LocalDeviceManagementEmi2::writeErrorFlags(unsigned int)
{
    unsupported("Error Flags are not supported in EMI2");
}

unsigned int LocalDeviceManagementEmi2::readErrorFlags()
{
    unsupported("Error Flags are not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeAddressTableLength(unsigned int length)
{
    // Only the low byte is stored: a length of 0x105 is written as 0x05.
    writeMemory(addressTableLengthAddress(), {static_cast<unsigned char>(length & 0xFF)}, AddressTableObjectIndex);
    verifyAddressTableLength(length, "Address table length was not written");
}

unsigned int LocalDeviceManagementEmi2::readAddressTableLength()
{
    // The byte is read with a bounds check at offset 0 of the returned data.
    const Bytes data = readMemory(addressTableLengthAddress(), 1);
    return readByteChecked(data.data(), data.size(), 0);
}

void LocalDeviceManagementEmi2::writeIndividualAddressKnxNetIp(unsigned short)
{
    unsupported("KNXNet/IP individual address is not supported in EMI2");
}

unsigned short LocalDeviceManagementEmi2::readIndividualAddressKnxNetIp()
{
    unsupported("KNXNet/IP individual address is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeAdditionalIndividualAddresses(const std::vector<unsigned short>&)
{
    unsupported("KNXNet/IP additional individual addresses is not supported in EMI2");
}

std::vector<unsigned short> LocalDeviceManagementEmi2::readAdditionalIndividualAddresses()
{
    unsupported("KNXNet/IP additional individual addresses is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeAdditionalIndividualAddress(unsigned short, unsigned short)
{
    unsupported("KNXNet/IP additional individual addresses is not supported in EMI2");
}

Bytes LocalDeviceManagementEmi2::readMacAddress()
{
    unsupported("MAC address is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeDeviceName(const std::string&)
{
    unsupported("Device name is not supported in EMI2");
}

std::string LocalDeviceManagementEmi2::readDeviceName()
{
    unsupported("Device name is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeProgrammingMode(bool)
{
    unsupported("Programming mode is not supported in EMI2");
}

bool LocalDeviceManagementEmi2::readProgrammingMode()
{
    unsupported("Programming mode is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeManufacturerId(unsigned short id)
{
    // Sent as two big-endian bytes: 0x00C5 becomes {0x00, 0xC5}.
    writeProperty(DeviceObjectIndex, PidManufacturerId, wordBytes(id), "Manufacturer id was not written");
}

unsigned short LocalDeviceManagementEmi2::readManufacturerId()
{
    // The property data is decoded big-endian from offset 0.
    return readUInt16BigEndian(readProperty(DeviceObjectIndex, PidManufacturerId), 0);
}

}  // namespace vormek::access
