// The L_Data telegram as the system builds and reads it on the local interface, common to the
// cEMI layout (knx/cemi/Frame.h) and the EMI1/EMI2 layout (knx/emi1/Frame.h). It holds the
// addresses and the TPCI/APCI; the derived frame adds its control fields and registers all fields
// in wire order. The transport layer classifies and fills frames through knx/Tpdu.h.
#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/TpciApci.h"
#include "knx/WordFormatter.h"

namespace vormek::knx {

class AbstractFrame : public BaseTelegramFormatter
{
public:
    // Both addresses 0, TPCI and APCI cleared.
    void setDefaults() override;
    // The NPDU length: payload size + 1 for a data TPDU (the last child is the payload), 0 otherwise.
    // A length beyond what the frame's length field holds is refused with Poco::RangeException.
    void beforeWrite() override;

    // Adds the fields to the child list in wire order.
    virtual void registerFormatters() = 0;
    virtual void setLength(unsigned char length) = 0;
    virtual unsigned char getLength() const = 0;
    virtual void setRepeat(unsigned char repeat) = 0;
    virtual unsigned char getRepeat() const = 0;
    virtual void setPriority(unsigned char priority) = 0;
    virtual unsigned char getPriority() const = 0;
    virtual void setAckRequest(unsigned char ackRequest) = 0;
    virtual unsigned char getAckRequest() const = 0;
    virtual void setConfirm(unsigned char confirm) = 0;
    virtual unsigned char getConfirm() const = 0;
    // true = group address.
    virtual void setDestinationAddressType(bool group) = 0;
    virtual bool getDestinationAddressType() const = 0;
    virtual void setHopCount(unsigned char hopCount) = 0;
    virtual unsigned char getHopCount() const = 0;

    unsigned short getSourceAddress() const { return _source.getValue(); }
    void setSourceAddress(unsigned short address) { _source.setValue(address); }
    unsigned short getDestinationAddress() const { return _destination.getValue(); }
    void setDestinationAddress(unsigned short address) { _destination.setValue(address); }

    unsigned short getApci() const { return _tpciApci.getApci(); }
    void setApci(unsigned short apci) { _tpciApci.setApci(apci); }
    unsigned char getApciData() const { return _tpciApci.getApciData(); }
    void setApciData(unsigned char data) { _tpciApci.setApciData(data); }
    unsigned char getTpci() const { return _tpciApci.getTpci(); }
    void setTpci(unsigned char tpci) { _tpciApci.setTpci(tpci); }
    void setControlFlag(bool control) { _tpciApci.setControlFlag(control); }
    bool isNumbered() const { return _tpciApci.isNumbered(); }
    void setNumbered(bool numbered) { _tpciApci.setNumbered(numbered); }
    unsigned char getSequenceNumber() const { return _tpciApci.getSequenceNumber(); }
    void setSequenceNumber(unsigned char sequence) { _tpciApci.setSequenceNumber(sequence); }
    unsigned char getControlCode() const { return _tpciApci.getControlCode(); }
    void setControlCode(unsigned char code) { _tpciApci.setControlCode(code); }
    bool isDataTpdu() const { return _tpciApci.isDataTpdu(); }

    // A data TPDU with a short APCI whose data bits are in use; for group value write and response
    // only when the NPDU length is 1 (the value sits in the APCI byte).
    bool hasApciData() const;
    bool isGroupDestination() const { return getDestinationAddressType(); }
    bool isIndividualDestination() const { return !getDestinationAddressType(); }
    // Group destination 0.
    bool isBroadcast() const { return isGroupDestination() && getDestinationAddress() == 0; }

protected:
    AbstractFrame() = default;

    // What beforeWrite puts into the length: payload size + 1 for a data TPDU, 0 otherwise.
    unsigned int computeNpduLength() const;

    WordFormatter& sourceFormatter() { return _source; }
    WordFormatter& destinationFormatter() { return _destination; }
    TpciApci& tpciApciFormatter() { return _tpciApci; }

private:
    WordFormatter _source;
    WordFormatter _destination;
    TpciApci _tpciApci;
};

}  // namespace vormek::knx
