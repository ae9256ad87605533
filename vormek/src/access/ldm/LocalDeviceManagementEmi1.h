// Local device management over EMI1: the interface offers no property services for itself, so its
// settings are read and written directly in its memory with PC_GetValue and PC_SetValue at fixed
// addresses. A memory write is not confirmed by the interface; every write is read back instead,
// and the layer write is tried twice. What has no memory address here is refused.
#pragma once

#include "access/ldm/LocalDeviceManagement.h"

namespace vormek::access {

class LocalDeviceManagementEmi1 : public LocalDeviceManagement
{
public:
    explicit LocalDeviceManagementEmi1(KnxPort& port);

    unsigned int writeLayer(unsigned int layer) override;
    unsigned int readLayer() override;
    unsigned int readSupportedLayers() override;
    unsigned int readMaskVersion() override;
    unsigned short readMediaTypes() override;
    void writeIndividualAddress(unsigned int address) override;
    unsigned int readIndividualAddress() override;
    void writePlDomainAddress(unsigned int address) override;
    unsigned int readPlDomainAddress() override;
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
    void writeDeviceName(const std::string& name) override;
    std::string readDeviceName() override;
    void writeProgrammingMode(bool on) override;
    bool readProgrammingMode() override;
    // The interface keeps one byte: an id above 0xFF is refused before anything is sent.
    void writeManufacturerId(unsigned short id) override;
    unsigned short readManufacturerId() override;

private:
    // length bytes at the address; the answer must name the address and carry exactly length
    // bytes (InvalidTelegramException). A missing answer is Poco::TimeoutException.
    std::vector<unsigned char> readMemory(unsigned short address, unsigned char length);
    unsigned char readMemoryByte(unsigned short address);
    unsigned short readMemoryWord(unsigned short address);
    // Sent without confirmation.
    void writeMemory(unsigned short address, const std::vector<unsigned char>& data);
};

}  // namespace vormek::access
