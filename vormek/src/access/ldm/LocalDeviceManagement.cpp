/*
 * Holds the helpers that every local device management back-end shares: default restart and
 * maximum APDU length, read-back checks for writes, and sending and awaiting telegrams through the
 * owning port. Each verify* reads the value back with the back-end's own read method and compares
 * it with the written one through the check template; an exception thrown by the read passes
 * through unchanged. sendTelegram and waitTelegram let back-ends exchange telegrams with the
 * interface in the caller's thread. waitTelegram turns a time-out into TelegramTimeoutException
 * named by the caller.
 */
#include "access/ldm/LocalDeviceManagement.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/core/KnxPort.h"
#include "access/core/KnxTelegramWait.h"
#include "knx/TelegramReceiver.h"

namespace vormek::access {

namespace {

// Throws the write check's failure when the value read back differs from the one written.
template <typename T>
void check(const T& written, const T& readBack, const std::string& text)
{
    // Only operator== is needed. Vectors and strings compare size and contents, so a read-back one
    // element shorter than the written value also fails.
    if (!(written == readBack))
        throw WriteLocalDeviceMgmtException(text);
}

}  // namespace

LocalDeviceManagement::LocalDeviceManagement(KnxPort& port)
    : _port(port)
{
}

LocalDeviceManagement::~LocalDeviceManagement() = default;

// No exchange by default; a back-end that can restart the interface overrides this.
void LocalDeviceManagement::restart()
{
}

unsigned short LocalDeviceManagement::readMaxApduLength()
{
    // This fixed value is returned without asking the interface.
    return 15;
}

void LocalDeviceManagement::verifyLayer(unsigned int layer, const std::string& text)
{
    // The written value is compared with the decoded layer code and not with a raw byte.
    check(layer, readLayer(), text);
}

void LocalDeviceManagement::verifyIndividualAddress(unsigned int address, const std::string& text)
{
    // The comparison is on the full unsigned int, so bits that a back-end does not store make the
    // check fail.
    check(address, readIndividualAddress(), text);
}

void LocalDeviceManagement::verifyIndividualAddressKnxNetIp(unsigned short address, const std::string& text)
{
    check(address, readIndividualAddressKnxNetIp(), text);
}

void LocalDeviceManagement::verifyPlDomainAddress(unsigned int address, const std::string& text)
{
    check(address, readPlDomainAddress(), text);
}

void LocalDeviceManagement::verifyRfDomainAddress(const std::vector<unsigned char>& address, const std::string& text)
{
    check(address, readRfDomainAddress(), text);
}

void LocalDeviceManagement::verifySerialNumber(const std::vector<unsigned char>& serialNumber,
                                               const std::string& text)
{
    check(serialNumber, readSerialNumber(), text);
}

void LocalDeviceManagement::verifyErrorFlags(unsigned int flags, const std::string& text)
{
    // Flags are compared unmasked. A back-end that stores only some bits fails the check for any
    // value with other bits set.
    check(flags, readErrorFlags(), text);
}

void LocalDeviceManagement::verifyAddressTableLength(unsigned int length, const std::string& text)
{
    check(length, readAddressTableLength(), text);
}

void LocalDeviceManagement::verifyAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses,
                                                                const std::string& text)
{
    // The two lists must match in length and in order.
    check(addresses, readAdditionalIndividualAddresses(), text);
}

void LocalDeviceManagement::verifyDeviceName(const std::string& name, const std::string& text)
{
    check(name, readDeviceName(), text);
}

void LocalDeviceManagement::verifyManufacturerId(unsigned short id, const std::string& text)
{
    check(id, readManufacturerId(), text);
}

void LocalDeviceManagement::unsupported(const std::string& text)
{
    throw UnsupportedLocalDeviceMgmtPropertyException(text);
}

void LocalDeviceManagement::sendTelegram(knx::AbstractFormatter& telegram)
{
    // The packet is sized from the telegram before encoding, so encode fills a buffer of exactly
    // that length.
    auto packet = std::make_shared<KnxPacket>(static_cast<std::size_t>(telegram.size()));
    telegram.encode(packet->getBuffer());
    _port.send(packet);
}

connector::PacketPtr LocalDeviceManagement::waitTelegram(connector::ScopedQueueConnectorRxQueue& queue,
                                                         knx::AbstractFormatter& expected, const std::string& name,
                                                         unsigned int timeoutMs)
{
    // One expected telegram is the one-element case of the list overload.
    return waitTelegram(queue, std::vector<knx::AbstractFormatter*>{&expected}, name, timeoutMs);
}

connector::PacketPtr LocalDeviceManagement::waitTelegram(connector::ScopedQueueConnectorRxQueue& queue,
                                                         const std::vector<knx::AbstractFormatter*>& expected,
                                                         const std::string& name, unsigned int timeoutMs)
{
    knx::TelegramReceiver receiver(queue, expected);
    try {
        // Only a time-out is translated. Any other exception from the wait reaches the caller as
        // it was thrown.
        return waitForKnxPacket(receiver, timeoutMs);
    } catch (const Poco::TimeoutException&) {
        throw TelegramTimeoutException(name);
    }
}

}  // namespace vormek::access
