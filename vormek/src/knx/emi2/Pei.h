// The PEI services of an EMI2 interface: PEI_Identify.req/.con (identity of the interface) and
// PEI_Switch.req (switches the interface between link layer and bus monitor). Each checks its own
// message code in isValid.
#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/ByteFormatter.h"
#include "knx/SerialNumberFormatter.h"
#include "knx/WordFormatter.h"

#include <array>

namespace vormek::knx::emi2 {

// A telegram with a fixed message code, set when built and by setDefaults, and tested by isValid.
template <unsigned char C>
class PeiTelegram : public BaseTelegramFormatter
{
public:
    static constexpr unsigned char MessageCode = C;

    PeiTelegram() { setMessageCode(C); }

    void setDefaults() override { setMessageCode(C); }
    bool isValid() const override { return getMessageCode() == C && Formatter::isValid(); }
};

class PEI_Identify_Req : public PeiTelegram<0xA7>
{
};

class PEI_Identify_Con : public PeiTelegram<0xA8>
{
public:
    PEI_Identify_Con()
    {
        addFormatter(&_individualAddress);
        addFormatter(&_serialNumber);
    }

    unsigned short getIndividualAddress() const { return _individualAddress.getValue(); }
    void setIndividualAddress(unsigned short address) { _individualAddress.setValue(address); }
    const SixByteArray& getSerialNumber() const { return _serialNumber.getValue(); }
    void setSerialNumber(const SixByteArray& serialNumber) { _serialNumber.setValue(serialNumber); }

private:
    WordFormatter _individualAddress;
    SerialNumberFormatter _serialNumber;
};

class PEI_Switch_Req : public PeiTelegram<0xA9>
{
public:
    PEI_Switch_Req();

    // A9 00 18 34 56 78 0A
    void setLinkLayer();
    // A9 80 18 34 56 78 0A
    void setBusmonitor();

private:
    std::array<ByteFormatter, 6> _bytes;
};

}  // namespace vormek::knx::emi2
