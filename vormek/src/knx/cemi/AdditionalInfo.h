// The additional-information block of a cEMI telegram: its length byte and the bytes behind it,
// kept unparsed. The RF entry that ports and the link layer pick out of it is RfAdditionalInfo.
#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/Formatter.h"
#include "knx/ByteFormatter.h"
#include "knx/SerialNumberFormatter.h"

#include <vector>

namespace vormek::knx::cemi {

class AdditionalInfo : public AbstractFormatter
{
public:
    int size() const override { return static_cast<int>(_bytes.size()) + 1; }
    bool isValid() const override { return true; }
    void setDefaults() override { _bytes.clear(); }
    int read(const Buffer& view) override;
    // A block longer than the length byte can state (255) is refused with Poco::RangeException.
    int write(const Buffer& view) override;

    const std::vector<unsigned char>& getBytes() const { return _bytes; }
    void setBytes(const std::vector<unsigned char>& bytes) { _bytes = bytes; }
    // Resizes the block to n bytes; new bytes are 0.
    void resize(unsigned int n) { _bytes.resize(n, 0); }

private:
    std::vector<unsigned char> _bytes;
};

// The RF medium entry of an additional-information block: type 2, length 8, RF info, serial
// number or domain address (6 bytes), LFN.
class RfAdditionalInfo : public Formatter
{
public:
    RfAdditionalInfo();

    bool isValid() const override { return _type.getValue() == 2 && _length.getValue() == 8; }
    void setDefaults() override;

    unsigned char getType() const { return _type.getValue(); }
    unsigned char getLength() const { return _length.getValue(); }
    unsigned char getRfInfo() const { return _rfInfo.getValue(); }
    void setRfInfo(unsigned char value) { _rfInfo.setValue(value); }
    std::vector<unsigned char> getDomainAddress() const { return _domainAddress.getValue().toVector(); }
    void setDomainAddress(const SixByteArray& value) { _domainAddress.setValue(value); }
    unsigned char getLfn() const { return _lfn.getValue(); }
    void setLfn(unsigned char value) { _lfn.setValue(value); }

private:
    ByteFormatter _type;
    ByteFormatter _length;
    ByteFormatter _rfInfo;
    SerialNumberFormatter _domainAddress;
    ByteFormatter _lfn;
};

}  // namespace vormek::knx::cemi
