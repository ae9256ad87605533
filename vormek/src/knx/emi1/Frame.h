// The EMI1/EMI2 L_Data telegram: message code, control field, source, destination, address
// type/hop count/length byte, TPCI/APCI, then the payload of the telegram type. The NPDU length
// has four bits here: a longer NPDU is refused when the frame is written, never cut.
#pragma once

#include "knx/AbstractFrame.h"
#include "knx/ControlField.h"

namespace vormek::knx::emi1 {

class Frame : public AbstractFrame
{
public:
    Frame();

    // The base's defaults, then both fields at their defaults.
    void setDefaults() override;
    // The base's NPDU length; Poco::RangeException when it exceeds 15.
    void beforeWrite() override;

    void registerFormatters() override;
    // Poco::RangeException for a length above 15.
    void setLength(unsigned char length) override { _atNpciLength.setLength(length); }
    unsigned char getLength() const override { return _atNpciLength.getLength(); }
    void setRepeat(unsigned char repeat) override { _controlField.setRepeat(repeat); }
    unsigned char getRepeat() const override { return _controlField.getRepeat(); }
    void setPriority(unsigned char priority) override { _controlField.setPriority(priority); }
    unsigned char getPriority() const override { return _controlField.getPriority(); }
    void setAckRequest(unsigned char ackRequest) override { _controlField.setAckRequest(ackRequest); }
    unsigned char getAckRequest() const override { return _controlField.getAckRequest(); }
    void setConfirm(unsigned char confirm) override { _controlField.setConfirm(confirm); }
    unsigned char getConfirm() const override { return _controlField.getConfirm(); }
    void setDestinationAddressType(bool group) override { _atNpciLength.setAddressType(group ? 1 : 0); }
    bool getDestinationAddressType() const override { return _atNpciLength.getAddressType() != 0; }
    void setHopCount(unsigned char hopCount) override { _atNpciLength.setHopCount(hopCount); }
    unsigned char getHopCount() const override { return _atNpciLength.getHopCount(); }

    void setControlField(unsigned char raw) { _controlField.setRaw(raw); }
    unsigned char getControlField() const { return _controlField.getRaw(); }

private:
    ControlField _controlField;
    AtNpciLength _atNpciLength;
};

}  // namespace vormek::knx::emi1
