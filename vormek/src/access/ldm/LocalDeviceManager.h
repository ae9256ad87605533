// LocalDeviceManager: the front through which a KNX port manages its own interface device.
//
// Every KnxPort owns one, built over the port itself. setProtocol installs the back-end of the
// interface protocol (LocalDeviceManagementEmi1, ...Emi2, ...EmiC; none for 16); each of the 27
// operations logs one information line to "knx.access.LocalDeviceManager", takes the manager's
// mutex, refuses to run without a protocol (ProtocolNotSetException, 0x1025) and forwards to the
// back-end unchanged. It caches, retries and converts nothing: that belongs to the back-ends and
// to the port.
//
// The port keeps the protocol in force in its property "knx.protocol". When a protocol change of
// the port failed after the back-end was already replaced, the two would disagree; each operation
// therefore first brings the back-end back to the protocol that the port reports.
//
// The mutex is held across the whole back-end call, its waits included, so one exchange at a time
// runs on an interface and no back-end is replaced while it works. It admits its holder again: a
// back-end that asks the port for the mask version, which the port reads through this manager,
// goes on on the same thread.
#pragma once

#include "access/ldm/LocalDeviceManagement.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vormek::access {

class KnxPort;

class LocalDeviceManager
{
public:
    // Remembers the port; no protocol is set.
    explicit LocalDeviceManager(KnxPort& port);
    virtual ~LocalDeviceManager();

    LocalDeviceManager(const LocalDeviceManager&) = delete;
    LocalDeviceManager& operator=(const LocalDeviceManager&) = delete;

    // 1 EMI1, 2 EMI2, 4 cEMI install a new back-end (also for the protocol already set); 16 drops
    // it. Any other value drops it too and throws UnsupportedProtocolException (0x1004).
    void setProtocol(unsigned int protocol);

    unsigned int writeLayer(unsigned int layer);
    unsigned int readLayer();
    unsigned int readSupportedLayers();
    unsigned int readMaskVersion();
    unsigned short readMediaTypes();
    void writeIndividualAddress(unsigned int address);
    unsigned int readIndividualAddress();
    void writePlDomainAddress(unsigned int address);
    unsigned int readPlDomainAddress();
    void writeRfDomainAddress(const std::vector<unsigned char>& address);
    std::vector<unsigned char> readRfDomainAddress();
    void writeSerialNumber(const std::vector<unsigned char>& serialNumber);
    std::vector<unsigned char> readSerialNumber();
    void writeErrorFlags(unsigned int flags);
    void writeAddressTableLength(unsigned int length);
    void writeIndividualAddressKnxNetIp(unsigned short address);
    unsigned short readIndividualAddressKnxNetIp();
    void writeAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses);
    std::vector<unsigned short> readAdditionalIndividualAddresses();
    void writeAdditionalIndividualAddress(unsigned short index, unsigned short address);
    void writeDeviceName(const std::string& name);
    std::string readDeviceName();
    void writeProgrammingMode(bool on);
    bool readProgrammingMode();
    void writeManufacturerId(unsigned short id);
    unsigned short readManufacturerId();
    unsigned short readMaxApduLength();

private:
    // Installs the back-end of a valid protocol code (16: none); the mutex must be held.
    void install(unsigned int protocol);
    // Reinstalls the back-end when the port reports another protocol; the mutex must be held.
    void followPort();
    // Throws ProtocolNotSetException while no back-end is installed; the mutex must be held.
    void checkProtocol() const;
    // Logs the line (built only when the level is admitted), then runs the operation on the
    // back-end under the mutex.
    template <typename MakeLine, typename Operation>
    auto run(const MakeLine& makeLine, const Operation& operation);

    KnxPort& _port;
    std::recursive_mutex _mutex;
    LocalDeviceManagement::Ptr _backEnd;
    // The protocol of the back-end (16 without one).
    unsigned int _protocol = ProtocolNone;
};

}  // namespace vormek::access
