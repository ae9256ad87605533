// The TPCI/APCI field of an L_Data telegram: the TPCI byte and, for a data TPDU (TPCI bit 7
// clear), the APCI low byte. TPCI bit 7 is the control flag, bit 6 the numbered flag, bits 5-2 the
// sequence number, bits 1-0 the control code of a control TPDU or APCI bits 9-8 of a data TPDU.
// The APCI operations live here so that the L_Data frames and the EMI2 T_Data_Connected telegram
// share them.
#pragma once

#include "knx/AbstractFormatter.h"

namespace vormek::knx {

class TpciApci : public AbstractFormatter
{
public:
    int size() const override { return isDataTpdu() ? 2 : 1; }
    bool isValid() const override { return true; }
    void setDefaults() override;
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    unsigned char getTpciByte() const { return _tpci; }
    void setTpciByte(unsigned char tpci) { _tpci = tpci; }
    unsigned char getApciByte() const { return _apci; }
    void setApciByte(unsigned char apci) { _apci = apci; }

    bool isDataTpdu() const { return (_tpci & 0x80) == 0; }

    // The 10-bit APCI; for a short APCI its low six (data) bits read as 0.
    unsigned short getApci() const;
    // Sets APCI bits 9-8 in the TPCI; a short APCI keeps the data bits of the APCI byte.
    void setApci(unsigned short apci);
    unsigned char getApciData() const { return _apci & 0x3F; }
    void setApciData(unsigned char data);

    // The TPCI byte; for a data TPDU with the APCI bits 1-0 cleared.
    unsigned char getTpci() const;
    // A value with bit 7 set replaces the whole byte; otherwise its bits 7-2 replace those of the byte.
    void setTpci(unsigned char tpci);

    void setControlFlag(bool control);
    bool isNumbered() const { return (_tpci & 0x40) != 0; }
    void setNumbered(bool numbered);
    unsigned char getSequenceNumber() const { return (_tpci >> 2) & 0x0F; }
    void setSequenceNumber(unsigned char sequence);
    // Bits 1-0 of a control TPDU: 0 connect, 1 disconnect, 2 ACK, 3 NAK.
    unsigned char getControlCode() const { return _tpci & 0x03; }
    void setControlCode(unsigned char code);

private:
    unsigned char _tpci = 0;
    unsigned char _apci = 0;
};

}  // namespace vormek::knx
