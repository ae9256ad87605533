// The cEMI L_Data telegram: message code, additional info, control field 1, control field 2,
// source, destination, NPDU length, TPCI/APCI, then the payload of the telegram type.
#pragma once

#include "knx/AbstractFrame.h"
#include "knx/ByteFormatter.h"
#include "knx/ControlField.h"
#include "knx/cemi/AdditionalInfo.h"

#include <vector>

namespace vormek::knx::cemi {

class Frame : public AbstractFrame
{
public:
    Frame();

    // The base's defaults, then no additional info and both control fields at their defaults.
    void setDefaults() override;
    // The base's, then the extended frame type when the NPDU length exceeds 15.
    void beforeWrite() override;

    void registerFormatters() override;
    void setLength(unsigned char length) override { _npduLength.setValue(length); }
    unsigned char getLength() const override { return _npduLength.getValue(); }
    void setRepeat(unsigned char repeat) override { _controlField1.setRepeat(repeat); }
    unsigned char getRepeat() const override { return _controlField1.getRepeat(); }
    void setPriority(unsigned char priority) override { _controlField1.setPriority(priority); }
    unsigned char getPriority() const override { return _controlField1.getPriority(); }
    void setAckRequest(unsigned char ackRequest) override { _controlField1.setAckRequest(ackRequest); }
    unsigned char getAckRequest() const override { return _controlField1.getAckRequest(); }
    void setConfirm(unsigned char confirm) override { _controlField1.setConfirm(confirm); }
    unsigned char getConfirm() const override { return _controlField1.getConfirm(); }
    void setDestinationAddressType(bool group) override { _controlField2.setAddressType(group ? 1 : 0); }
    bool getDestinationAddressType() const override { return _controlField2.getAddressType() != 0; }
    void setHopCount(unsigned char hopCount) override { _controlField2.setHopCount(hopCount); }
    unsigned char getHopCount() const override { return _controlField2.getHopCount(); }

    const std::vector<unsigned char>& getAdditionalInfo() const { return _additionalInfo.getBytes(); }
    unsigned int getAdditionalInfoLength() const { return static_cast<unsigned int>(_additionalInfo.getBytes().size()); }
    // n bytes of additional info, new bytes 0.
    void resizeAdditionalInfo(unsigned int n) { _additionalInfo.resize(n); }
    void setAdditionalInfo(const std::vector<unsigned char>& bytes) { _additionalInfo.setBytes(bytes); }

    void setControlField1(unsigned char raw) { _controlField1.setRaw(raw); }
    unsigned char getControlField1() const { return _controlField1.getRaw(); }
    void setControlField2(unsigned char raw) { _controlField2.setRaw(raw); }
    unsigned char getControlField2() const { return _controlField2.getRaw(); }
    // 1 standard, 0 extended.
    void setFrameType(unsigned char frameType) { _controlField1.setFrameType(frameType); }
    unsigned char getFrameType() const { return _controlField1.getFrameType(); }
    void setExtendedFrameFormat(unsigned char format) { _controlField2.setLowNibble(format); }
    unsigned char getExtendedFrameFormat() const { return _controlField2.getLowNibble(); }
    // 1 broadcast, 0 system broadcast.
    void setBroadcast(unsigned char broadcast) { _controlField1.setBroadcast(broadcast); }
    unsigned char getBroadcast() const { return _controlField1.getBroadcast(); }
    bool isSystemBroadcast() const { return _controlField1.getBroadcast() == 0; }

private:
    AdditionalInfo _additionalInfo;
    ControlField _controlField1;
    ExtendedControlField _controlField2;
    ByteFormatter _npduLength;
};

}  // namespace vormek::knx::cemi
