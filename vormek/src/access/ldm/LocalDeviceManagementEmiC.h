// Local device management over cEMI: every setting of the interface lives in a property of one of
// its interface objects (device object 0, cEMI server object 8, KNXnet/IP parameter object 11,
// instance 1), read with M_PropRead and written with M_PropWrite. Each write is read back, except
// the single additional individual address and layer none. Each exchange waits 1000 ms for its
// confirmation; a write confirmation counts only when it names the object, instance, property and
// start index that were written.
#pragma once

#include "access/ldm/LocalDeviceManagement.h"

#include <exception>

namespace vormek::knx::cemi {
class M_Prop;
}

namespace vormek::access {

class LocalDeviceManagementEmiC : public LocalDeviceManagement
{
public:
    explicit LocalDeviceManagementEmiC(KnxPort& port);

    unsigned int writeLayer(unsigned int layer) override;
    unsigned int readLayer() override;
    unsigned int readSupportedLayers() override;
    unsigned int readMaskVersion() override;
    unsigned short readMediaTypes() override;
    void writeIndividualAddress(unsigned int address) override;
    unsigned int readIndividualAddress() override;
    void writePlDomainAddress(unsigned int address) override;
    unsigned int readPlDomainAddress() override;
    // Interfaces of mask version 0x20F0 without PID_RF_DOMAIN_ADDRESS keep it in PID_DOMAIN_ADDRESS.
    void writeRfDomainAddress(const std::vector<unsigned char>& address) override;
    std::vector<unsigned char> readRfDomainAddress() override;
    void writeSerialNumber(const std::vector<unsigned char>& serialNumber) override;
    std::vector<unsigned char> readSerialNumber() override;
    void writeErrorFlags(unsigned int flags) override;
    unsigned int readErrorFlags() override;
    void writeAddressTableLength(unsigned int length) override;
    unsigned int readAddressTableLength() override;
    void writeIndividualAddressKnxNetIp(unsigned short address) override;
    unsigned short readIndividualAddressKnxNetIp() override;
    void writeAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses) override;
    std::vector<unsigned short> readAdditionalIndividualAddresses() override;
    void writeAdditionalIndividualAddress(unsigned short index, unsigned short address) override;
    std::vector<unsigned char> readMacAddress() override;
    // The name travels as 30 Latin-1 bytes, zero-padded.
    void writeDeviceName(const std::string& name) override;
    std::string readDeviceName() override;
    void writeProgrammingMode(bool on) override;
    bool readProgrammingMode() override;
    void writeManufacturerId(unsigned short id) override;
    unsigned short readManufacturerId() override;
    unsigned short readMaxApduLength() override;

private:
    // count elements of elementSize bytes from startIndex; the answer must name the same
    // coordinates and carry count * elementSize bytes.
    std::vector<unsigned char> propRead(unsigned short objectType, unsigned char propertyId, unsigned char count,
                                        unsigned short startIndex, unsigned int elementSize);
    // One element at start index 1.
    std::vector<unsigned char> propRead(unsigned short objectType, unsigned char propertyId, unsigned int size);
    unsigned char propReadByte(unsigned short objectType, unsigned char propertyId);
    unsigned short propReadWord(unsigned short objectType, unsigned char propertyId);
    // count elements from start index 1, at most 10 data bytes per request.
    std::vector<unsigned char> propReadElements(unsigned short objectType, unsigned char propertyId,
                                                unsigned int count, unsigned int elementSize);

    void propWrite(unsigned short objectType, unsigned char propertyId, const std::vector<unsigned char>& data,
                   unsigned char count = 1, unsigned short startIndex = 1);
    void propWriteElements(unsigned short objectType, unsigned char propertyId, const std::vector<unsigned char>& data,
                           unsigned int count, unsigned int elementSize);
    void waitPropWriteCon(connector::ScopedQueueConnectorRxQueue& queue, const knx::cemi::M_Prop& request);

    // After a failed PID_RF_DOMAIN_ADDRESS access: runs the fallback through PID_DOMAIN_ADDRESS when
    // the interface's mask version is 0x20F0; otherwise, or when the fallback fails too, rethrows
    // the exception of the first attempt unchanged.
    template <typename Fallback>
    auto rfDomainAddressFallback(const std::exception_ptr& first, const char* warning, const Fallback& fallback);
};

}  // namespace vormek::access
