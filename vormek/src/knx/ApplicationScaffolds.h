// The application service requests (L_Data.req, 0x11) and responses (L_Data.ind, 0x29) that the
// device management services build and match, each with its APCI and payload formatter.
#pragma once

#include "knx/ApplicationTelegramScaffold.h"
#include "knx/AuthorizeFormatters.h"
#include "knx/DeviceDescriptorFormatters.h"
#include "knx/MemoryFormatters.h"
#include "knx/NullFormatter.h"
#include "knx/PropertyValueFormatters.h"
#include "knx/Telegrams.h"

namespace vormek::knx {

// Requests derive from L_Data_Req_Base and answers from L_Data_Ind_Base. The APCI argument is
// written before each write and matched by isValid, so a scaffold only accepts telegrams of its
// own service. 0x100 and 0x140 are in isGroupAddressedApci's list, so these two scaffolds start
// with the group destination type.
class IndividualAddress_Read_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Req_Base, 0x100, NullFormatter>
{
};
class IndividualAddress_Response_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Ind_Base, 0x140, NullFormatter>
{
};
// None of 0x200 to 0x3D7 is in isGroupAddressedApci's list, so every scaffold from here on starts
// with an individual destination. None falls in getBroadcastFlag's ranges either, so each gets
// broadcast flag 1.
class Memory_Read_Scaffold : public ApplicationTelegramScaffold<cemi::L_Data_Req_Base, 0x200, Memory_Read_Formatter>
{
};
// Response and write share Memory_Data_Formatter, so both carry the same payload layout.
class Memory_Response_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Ind_Base, 0x240, Memory_Data_Formatter>
{
};
class Memory_Write_Scaffold : public ApplicationTelegramScaffold<cemi::L_Data_Req_Base, 0x280, Memory_Data_Formatter>
{
};
class DeviceDescriptor_Read_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Req_Base, 0x300, NullFormatter>
{
};
class DeviceDescriptor_Response_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Ind_Base, 0x340, DeviceDescriptor_Response_Formatter>
{
};
class Authorize_Request_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Req_Base, 0x3D1, Authorize_Request_Formatter>
{
};
class Authorize_Response_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Ind_Base, 0x3D2, Authorize_Response_Formatter>
{
};
class Key_Write_Scaffold : public ApplicationTelegramScaffold<cemi::L_Data_Req_Base, 0x3D3, Key_Write_Formatter>
{
};
class Key_Response_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Ind_Base, 0x3D4, Key_Response_Formatter>
{
};
class PropertyValue_Read_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Req_Base, 0x3D5, PropertyValue_Read_Formatter>
{
};
// As with memory, the response and the write share one payload formatter.
class PropertyValue_Response_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Ind_Base, 0x3D6, PropertyValue_Data_Formatter>
{
};
class PropertyValue_Write_Scaffold
    : public ApplicationTelegramScaffold<cemi::L_Data_Req_Base, 0x3D7, PropertyValue_Data_Formatter>
{
};

}  // namespace vormek::knx
