// EMI2 T_Data_Connected: an EMI L_Data layout whose payload is an application PDU
// (knx/emi2/ApplicationPdu.h) held by shared pointer. The telegram takes its APCI (and, for a short
// APCI, the data bits) from the PDU when written, hands the data bits to the PDU when read, and is
// valid only when its APCI is the PDU's.
#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/ControlField.h"
#include "knx/GenericTelegram.h"
#include "knx/TpciApci.h"
#include "knx/WordFormatter.h"
#include "knx/emi2/ApplicationPdu.h"

namespace vormek::knx::emi2 {

class GenericTDataFrame : public BaseTelegramFormatter
{
public:
    // Installs an empty PDU.
    GenericTDataFrame();

    bool isValid() const override;
    void setDefaults() override;
    void afterRead() override;
    // APCI from the PDU, length = PDU size + 1 (Poco::RangeException above 15).
    void beforeWrite() override;

    // Replaces the PDU; it must not be null.
    void setApdu(const Abstract_A_PDU::Ptr& apdu);
    const Abstract_A_PDU::Ptr& getApdu() const { return _apdu; }

    unsigned short getApci() const { return _tpciApci.getApci(); }
    unsigned char getApciData() const { return _tpciApci.getApciData(); }
    unsigned char getLength() const { return _atNpciLength.getLength(); }
    TpciApci& tpciApci() { return _tpciApci; }
    unsigned short getSourceAddress() const { return _source.getValue(); }
    unsigned short getDestinationAddress() const { return _destination.getValue(); }

private:
    ControlField _controlField;
    WordFormatter _source;
    WordFormatter _destination;
    emi1::AtNpciLength _atNpciLength;
    TpciApci _tpciApci;
    Abstract_A_PDU::Ptr _apdu;
};

using T_Data_Connected_Req = GenericTelegram<GenericTDataFrame, 0x41, 0, 1>;
using T_Data_Connected_Ind = GenericTelegram<GenericTDataFrame, 0x89, 0, 1>;
using T_Data_Connected_Con = GenericTelegram<GenericTDataFrame, 0x8E, 0, 1>;

}  // namespace vormek::knx::emi2
