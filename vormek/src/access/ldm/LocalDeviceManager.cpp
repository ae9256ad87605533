/*
 * Forwards local device management calls to a back-end built for the current protocol: EMI1, EMI2,
 * cEMI, or none. Every public method hands run a log-line maker and an operation. run logs at
 * information level, takes the recursive mutex, follows the protocol the port reports, requires a
 * back-end and calls the operation on a held copy of it. setProtocol and followPort both go
 * through install, the only place that sets _backEnd and _protocol.
 */
#include "access/ldm/LocalDeviceManager.h"

#include "access/core/Exception.h"
#include "access/core/KnxPort.h"
#include "access/core/LayerText.h"
#include "access/core/PortKeys.h"
#include "access/ldm/LocalDeviceManagementEmi1.h"
#include "access/ldm/LocalDeviceManagementEmi2.h"
#include "access/ldm/LocalDeviceManagementEmiC.h"
#include "utility/LoggerFormatter.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManager");
    return instance;
}

bool isKnownProtocol(unsigned int protocol)
{
    // ProtocolNone counts as known: setting it is accepted and leaves no back-end.
    return protocol == ProtocolEmi1 || protocol == ProtocolEmi2 || protocol == ProtocolCEmi || protocol == ProtocolNone;
}

// A log line without arguments.
auto line(const char* text)
{
    // Only the pointer is captured, so text must outlive the call; the string literals passed here
    // do.
    return [text] { return std::string(text); };
}

}  // namespace

LocalDeviceManager::LocalDeviceManager(KnxPort& port)
    : _port(port)
{
}

LocalDeviceManager::~LocalDeviceManager() = default;

void LocalDeviceManager::setProtocol(unsigned int protocol)
{
    // This is the same mutex that run takes, so a protocol change never overlaps a running
    // operation.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!isKnownProtocol(protocol)) {
        if (logger().critical())
            logger().critical(fmt::format("setProtocol, invalid protocol ({})", protocol), __FILE__, __LINE__);
        // An invalid protocol drops any previous back-end before throwing. Later calls then fail
        // in checkProtocol until a valid protocol is set or the port reports one.
        install(ProtocolNone);
        throw UnsupportedProtocolException(fmt::format(", protocol ({})", protocol));
    }
    install(protocol);
}

void LocalDeviceManager::install(unsigned int protocol)
{
    // Each call builds a fresh back-end, even for the protocol already installed. ProtocolNone
    // leaves none, and _protocol still records it.
    switch (protocol) {
    case ProtocolEmi1:
        _backEnd = std::make_shared<LocalDeviceManagementEmi1>(_port);
        break;
    case ProtocolEmi2:
        _backEnd = std::make_shared<LocalDeviceManagementEmi2>(_port);
        break;
    case ProtocolCEmi:
        _backEnd = std::make_shared<LocalDeviceManagementEmiC>(_port);
        break;
    default:
        _backEnd.reset();
        break;
    }
    _protocol = protocol;
}

void LocalDeviceManager::followPort()
{
    // An empty Var is the default, used when the port has no protocol property.
    const Poco::Dynamic::Var reported = _port.getProperty(keys::Protocol, Poco::Dynamic::Var());
    unsigned int protocol = ProtocolNone;
    // An empty property, or one that does not convert to unsigned int, keeps the current back-end.
    try {
        if (reported.isEmpty())
            return;
        protocol = reported.convert<unsigned int>();
    } catch (const Poco::Exception&) {
        return;
    }
    // Unknown protocols reported by the port are ignored rather than clearing the back-end.
    if (protocol == _protocol || !isKnownProtocol(protocol))
        return;
    if (logger().warning())
        logger().warning(fmt::format("Protocol of the port ({}) differs from the local device management ({}), "
                                     "following the port",
                                     protocol, _protocol),
                         __FILE__, __LINE__);
    install(protocol);
}

void LocalDeviceManager::checkProtocol() const
{
    // Thrown while no back-end is installed, that is after ProtocolNone or an invalid protocol, or
    // before any protocol was set.
    if (!_backEnd)
        throw ProtocolNotSetException("Set a valid protocol, before call the local device manager.");
}

template <typename MakeLine, typename Operation>
auto LocalDeviceManager::run(const MakeLine& makeLine, const Operation& operation)
{
    // makeLine runs only when information logging is on, so fmt::format costs nothing otherwise.
    // The line is logged before the lock is taken, so it appears even while another call holds the
    // mutex.
    if (logger().information())
        logger().information(makeLine(), __FILE__, __LINE__);
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // followPort runs before checkProtocol, so a port that reports a protocol installs a back-end
    // without any setProtocol call.
    followPort();
    checkProtocol();
    // The operation keeps its back-end alive even if a nested call on this thread replaced it.
    const LocalDeviceManagement::Ptr backEnd = _backEnd;
    return operation(*backEnd);
}

unsigned int LocalDeviceManager::writeLayer(unsigned int layer)
{
    // The layer is logged both as a number and as its layerToString text.
    return run([layer] { return fmt::format("writeLayer ({} = {})", layer, layerToString(layer)); },
               [layer](LocalDeviceManagement& b) { return b.writeLayer(layer); });
}

unsigned int LocalDeviceManager::readLayer()
{
    return run(line("readLayer"), [](LocalDeviceManagement& b) { return b.readLayer(); });
}

unsigned int LocalDeviceManager::readSupportedLayers()
{
    return run(line("readSupportedLayers"), [](LocalDeviceManagement& b) { return b.readSupportedLayers(); });
}

unsigned int LocalDeviceManager::readMaskVersion()
{
    return run(line("readMaskVersion"), [](LocalDeviceManagement& b) { return b.readMaskVersion(); });
}

unsigned short LocalDeviceManager::readMediaTypes()
{
    return run(line("readMediaTypes"), [](LocalDeviceManagement& b) { return b.readMediaTypes(); });
}

void LocalDeviceManager::writeIndividualAddress(unsigned int address)
{
    // Addresses are logged in hex: 0x1105 stays 0x1105 in the line.
    run([address] { return fmt::format("writeIndividualAddress (0x{:X})", address); },
        [address](LocalDeviceManagement& b) { b.writeIndividualAddress(address); });
}

unsigned int LocalDeviceManager::readIndividualAddress()
{
    return run(line("readIndividualAddress"), [](LocalDeviceManagement& b) { return b.readIndividualAddress(); });
}

void LocalDeviceManager::writePlDomainAddress(unsigned int address)
{
    run([address] { return fmt::format("writePlDomainAddress (0x{:X})", address); },
        [address](LocalDeviceManagement& b) { b.writePlDomainAddress(address); });
}

unsigned int LocalDeviceManager::readPlDomainAddress()
{
    return run(line("readPlDomainAddress"), [](LocalDeviceManagement& b) { return b.readPlDomainAddress(); });
}

void LocalDeviceManager::writeRfDomainAddress(const std::vector<unsigned char>& address)
{
    // Both lambdas capture the argument by reference, and run calls them before it returns. The
    // log line shows the bytes as hex text.
    run([&address] { return fmt::format("writeRfDomainAddress ({})", utility::bytesToHexString(address)); },
        [&address](LocalDeviceManagement& b) { b.writeRfDomainAddress(address); });
}

std::vector<unsigned char> LocalDeviceManager::readRfDomainAddress()
{
    return run(line("readRfDomainAddress"), [](LocalDeviceManagement& b) { return b.readRfDomainAddress(); });
}

void LocalDeviceManager::writeSerialNumber(const std::vector<unsigned char>& serialNumber)
{
    run([&serialNumber] { return fmt::format("writeSerialNumber ({})", utility::bytesToHexString(serialNumber)); },
        [&serialNumber](LocalDeviceManagement& b) { b.writeSerialNumber(serialNumber); });
}

std::vector<unsigned char> LocalDeviceManager::readSerialNumber()
{
    return run(line("readSerialNumber"), [](LocalDeviceManagement& b) { return b.readSerialNumber(); });
}

void LocalDeviceManager::writeErrorFlags(unsigned int flags)
{
    run([flags] { return fmt::format("writeErrorFlags (0x{:X})", flags); },
        [flags](LocalDeviceManagement& b) { b.writeErrorFlags(flags); });
}

void LocalDeviceManager::writeAddressTableLength(unsigned int length)
{
    run([length] { return fmt::format("writeAddressTableLength ({})", length); },
        [length](LocalDeviceManagement& b) { b.writeAddressTableLength(length); });
}

void LocalDeviceManager::writeIndividualAddressKnxNetIp(unsigned short address)
{
    // Logged as four hex digits, so 0x0105 is shown with its leading zero.
    run([address] { return fmt::format("writeIndividualAddressKnxNetIp (0x{:04X})", address); },
        [address](LocalDeviceManagement& b) { b.writeIndividualAddressKnxNetIp(address); });
}

unsigned short LocalDeviceManager::readIndividualAddressKnxNetIp()
{
    return run(line("readIndividualAddressKnxNetIp"),
               [](LocalDeviceManagement& b) { return b.readIndividualAddressKnxNetIp(); });
}

void LocalDeviceManager::writeAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses)
{
    run(line("writeAdditionalIndividualAddresses"),
        [&addresses](LocalDeviceManagement& b) { b.writeAdditionalIndividualAddresses(addresses); });
}

std::vector<unsigned short> LocalDeviceManager::readAdditionalIndividualAddresses()
{
    return run(line("readAdditionalIndividualAddresses"),
               [](LocalDeviceManagement& b) { return b.readAdditionalIndividualAddresses(); });
}

void LocalDeviceManager::writeAdditionalIndividualAddress(unsigned short index, unsigned short address)
{
    // index is logged as passed, zero-based. The back-end maps it to an element position.
    run([index, address] {
            return fmt::format("writeAdditionalIndividualAddress(index={}, address=0x{:04X})", index, address);
        },
        [index, address](LocalDeviceManagement& b) { b.writeAdditionalIndividualAddress(index, address); });
}

void LocalDeviceManager::writeDeviceName(const std::string& name)
{
    // The name is logged as given, before any Latin-1 conversion in a back-end.
    run([&name] { return fmt::format("writeDeviceName ({})", name); },
        [&name](LocalDeviceManagement& b) { b.writeDeviceName(name); });
}

std::string LocalDeviceManager::readDeviceName()
{
    return run(line("readDeviceName"), [](LocalDeviceManagement& b) { return b.readDeviceName(); });
}

void LocalDeviceManager::writeProgrammingMode(bool on)
{
    run([on] { return fmt::format("writeProgrammingMode ({})", on); },
        [on](LocalDeviceManagement& b) { b.writeProgrammingMode(on); });
}

bool LocalDeviceManager::readProgrammingMode()
{
    return run(line("readProgrammingMode"), [](LocalDeviceManagement& b) { return b.readProgrammingMode(); });
}

void LocalDeviceManager::writeManufacturerId(unsigned short id)
{
    run([id] { return fmt::format("writeManufacturerId (0x{:04X})", id); },
        [id](LocalDeviceManagement& b) { b.writeManufacturerId(id); });
}

unsigned short LocalDeviceManager::readManufacturerId()
{
    // A second line is logged once the read returns, still under the lock.
    return run(line("readManufacturerId"), [](LocalDeviceManagement& b) {
        const unsigned short id = b.readManufacturerId();
        if (logger().information())
            logger().information("... readManufacturerId done", __FILE__, __LINE__);
        return id;
    });
}

unsigned short LocalDeviceManager::readMaxApduLength()
{
    return run(line("readMaxApduLength"), [](LocalDeviceManagement& b) { return b.readMaxApduLength(); });
}

}  // namespace vormek::access
