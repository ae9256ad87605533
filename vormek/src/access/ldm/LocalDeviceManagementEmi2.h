// Local device management over EMI2: the interface runs its own transport and application layers,
// so it is managed like a device. Each operation opens a local transport connection (T_Connect),
// sends application PDUs (memory, property value, device descriptor, restart) in T_Data_Connected
// telegrams, takes the answers from T_Data_Connected indications and closes it (T_Disconnect).
// Memory writes are bracketed by load-state control of the address-table object; the layer is
// switched with PEI_Switch and PEI_Identify. The memory addresses come from the interface's mask
// version, which the port may read through the manager while this back-end runs.
#pragma once

#include "access/ldm/LocalDeviceManagement.h"
#include "knx/emi2/ApplicationPdu.h"

namespace vormek::access {

class LocalDeviceManagementEmi2 : public LocalDeviceManagement
{
public:
    explicit LocalDeviceManagementEmi2(KnxPort& port);

    // A_Restart; waits briefly for the interface's reset telegrams and never fails on their absence.
    void restart() override;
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
    // A write the interface refuses (a response without elements) fails.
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
    // A write the interface refuses (a response without elements) fails.
    void writeManufacturerId(unsigned short id) override;
    unsigned short readManufacturerId() override;

private:
    void connect();
    void disconnect();
    void disconnectIgnoringErrors();
    // Sends the PDU in a T_Data_Connected.req and waits for its confirmation.
    void sendData(const knx::emi2::Abstract_A_PDU::Ptr& pdu);
    // Waits on the exchange's queue for the T_Data_Connected.ind that carries the expected PDU,
    // which receives the decoded fields.
    void waitDataInd(connector::ScopedQueueConnectorRxQueue& queue, const knx::emi2::Abstract_A_PDU::Ptr& expected);

    std::vector<unsigned char> readMemory(unsigned short address, unsigned char size);
    void writeMemory(unsigned short address, const std::vector<unsigned char>& data, unsigned char objectIndex);
    void setLocalLoadState(connector::ScopedQueueConnectorRxQueue& queue, unsigned char objectIndex,
                           unsigned char loadEvent, unsigned char expectedState);
    std::vector<unsigned char> readProperty(unsigned char objectIndex, unsigned char propertyId);
    // refusedText: the text of the WriteLocalDeviceMgmtException when the interface refuses.
    void writeProperty(unsigned char objectIndex, unsigned char propertyId, const std::vector<unsigned char>& data,
                       const std::string& refusedText);

    unsigned short addressTableLengthAddress();
    unsigned short individualAddressAddress();
};

}  // namespace vormek::access
