// Control field of an L_Data telegram (cEMI control field 1, EMI byte 1): frame type (bit 7),
// repeat (bit 5), broadcast (bit 4), priority (bits 3-2), acknowledge request (bit 1) and confirm
// (bit 0). Bit 6 is always written as 0.
#pragma once

#include "knx/AbstractFormatter.h"

namespace vormek::knx {

class ControlField : public AbstractFormatter
{
public:
    ControlField() { setDefaults(); }

    int size() const override { return 1; }
    bool isValid() const override { return true; }
    // Standard frame, repeat 1, broadcast 1, priority low (3), no acknowledge request, confirm 0.
    void setDefaults() override;
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    // All six values from one byte, as read would take them.
    void setRaw(unsigned char byte);
    // The byte as write would put it.
    unsigned char getRaw() const;

    unsigned char getFrameType() const { return _frameType; }
    void setFrameType(unsigned char value) { _frameType = value; }
    unsigned char getRepeat() const { return _repeat; }
    void setRepeat(unsigned char value) { _repeat = value; }
    unsigned char getBroadcast() const { return _broadcast; }
    void setBroadcast(unsigned char value) { _broadcast = value; }
    unsigned char getPriority() const { return _priority; }
    void setPriority(unsigned char value) { _priority = value; }
    unsigned char getAckRequest() const { return _ackRequest; }
    void setAckRequest(unsigned char value) { _ackRequest = value; }
    unsigned char getConfirm() const { return _confirm; }
    void setConfirm(unsigned char value) { _confirm = value; }

private:
    unsigned char _frameType = 1;
    unsigned char _repeat = 1;
    unsigned char _broadcast = 1;
    unsigned char _priority = 3;
    unsigned char _ackRequest = 0;
    unsigned char _confirm = 0;
};

// cEMI control field 2 and the EMI address-type/hop-count/length byte share this layout: address
// type (bit 7, 1 = group address), hop count (bits 6-4) and a low nibble (bits 3-0: the extended
// frame format in cEMI, the NPDU length in EMI). Writing masks each value to its width.
class ExtendedControlField : public AbstractFormatter
{
public:
    ExtendedControlField() { setDefaults(); }

    int size() const override { return 1; }
    bool isValid() const override { return true; }
    // Individual address, hop count 6, low nibble 0.
    void setDefaults() override;
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    void setRaw(unsigned char byte);
    unsigned char getRaw() const;

    unsigned char getAddressType() const { return _addressType; }
    void setAddressType(unsigned char value) { _addressType = value; }
    unsigned char getHopCount() const { return _hopCount; }
    void setHopCount(unsigned char value) { _hopCount = value; }
    unsigned char getLowNibble() const { return _lowNibble; }
    void setLowNibble(unsigned char value) { _lowNibble = value; }

private:
    unsigned char _addressType = 0;
    unsigned char _hopCount = 6;
    unsigned char _lowNibble = 0;
};

namespace emi1 {

// EMI byte 6: address type, hop count and the 4-bit NPDU length. A length that does not fit the
// four bits is refused (Poco::RangeException) rather than cut.
class AtNpciLength : public ExtendedControlField
{
public:
    unsigned char getLength() const { return getLowNibble(); }
    void setLength(unsigned int length);
};

}  // namespace emi1

}  // namespace vormek::knx
