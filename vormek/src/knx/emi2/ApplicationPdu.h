// Application PDUs of an EMI2 interface's own management: they travel inside T_Data_Connected
// telegrams (knx/emi2/TDataFrame.h). A PDU knows its APCI and keeps the APCI data bits (byte
// count, descriptor type) that its telegram carries in the APCI byte; its children are the payload
// formatters of the service.
#pragma once

#include "knx/DeviceDescriptorFormatters.h"
#include "knx/Formatter.h"
#include "knx/MemoryFormatters.h"
#include "knx/NullFormatter.h"
#include "knx/PropertyValueFormatters.h"

#include <memory>

namespace vormek::knx::emi2 {

class Abstract_A_PDU : public Formatter
{
public:
    using Ptr = std::shared_ptr<Abstract_A_PDU>;

    // The APCI of the PDU (0 for the empty PDU).
    virtual unsigned short getApci() const { return 0; }

    unsigned char getApciData() const { return _apciData; }
    void setApciData(unsigned char data) { _apciData = data; }

private:
    unsigned char _apciData = 0;
};

template <typename P, unsigned short A>
class A_PDU_Scaffold : public Abstract_A_PDU
{
public:
    using PayloadFormatter = P;

    A_PDU_Scaffold() { addFormatter(&_payload); }

    unsigned short getApci() const override { return A; }

    P& getPayloadFormatter() { return _payload; }
    const P& getPayloadFormatter() const { return _payload; }

private:
    P _payload;
};

// The memory services: the byte count is the APCI data.
template <typename P, unsigned short A>
class A_GenericMemory_PDU_Scaffold : public A_PDU_Scaffold<P, A>
{
};

// The device descriptor services: the descriptor type is the APCI data.
template <typename P, unsigned short A>
class A_GenericDeviceDescriptor_PDU_Scaffold : public A_PDU_Scaffold<P, A>
{
};

using A_Memory_Read_PDU = A_GenericMemory_PDU_Scaffold<Memory_Read_Formatter, 0x200>;
using A_Memory_Response_PDU = A_GenericMemory_PDU_Scaffold<Memory_Data_Formatter, 0x240>;
using A_Memory_Write_PDU = A_GenericMemory_PDU_Scaffold<Memory_Data_Formatter, 0x280>;
using A_DeviceDescriptor_Read_PDU = A_GenericDeviceDescriptor_PDU_Scaffold<NullFormatter, 0x300>;
using A_DeviceDescriptor_Response_PDU = A_GenericDeviceDescriptor_PDU_Scaffold<DeviceDescriptorType0_Formatter, 0x340>;
using A_Restart_PDU = A_PDU_Scaffold<NullFormatter, 0x380>;
using A_PropertyValue_Read_PDU = A_PDU_Scaffold<PropertyValue_Read_Formatter, 0x3D5>;
using A_PropertyValue_Response_PDU = A_PDU_Scaffold<PropertyValue_Data_Formatter, 0x3D6>;
using A_PropertyValue_Write_PDU = A_PDU_Scaffold<PropertyValue_Data_Formatter, 0x3D7>;

}  // namespace vormek::knx::emi2
