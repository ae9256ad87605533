/*
 * Reads and writes the cEMI additional-information block as one length byte followed by that many
 * raw bytes. It also builds the RF entry from five child formatters, registered in wire order.
 */
#include "knx/cemi/AdditionalInfo.h"

#include <Poco/Exception.h>

namespace vormek::knx::cemi {

int AdditionalInfo::read(const Buffer& view)
{
    // The byte at offset 0 gives the count; a count of 0 skips getBytes and leaves the block
    // empty.
    const unsigned int length = view.getByte(0);
    if (length == 0) {
        _bytes.clear();
    } else {
        const unsigned char* bytes = view.getBytes(1, length);
        _bytes.assign(bytes, bytes + length);
    }
    // size() is the byte count plus one, so a stated length of 8 consumes 9 bytes.
    return size();
}

int AdditionalInfo::write(const Buffer& view)
{
    if (_bytes.size() > 0xFF)
        throw Poco::RangeException("Additional information longer than 255 bytes");
    view.setByte(0, static_cast<unsigned char>(_bytes.size()));
    if (!_bytes.empty())
        view.setBytes(1, _bytes.data(), static_cast<unsigned int>(_bytes.size()));
    return size();
}

RfAdditionalInfo::RfAdditionalInfo()
    : _type(2)
    , _length(8)
{
    // Registration order is the wire order: type, length, RF info, six-byte domain address, LFN.
    addFormatter(&_type);
    addFormatter(&_length);
    addFormatter(&_rfInfo);
    addFormatter(&_domainAddress);
    addFormatter(&_lfn);
}

void RfAdditionalInfo::setDefaults()
{
    _type.setValue(2);
    _length.setValue(8);
}

}  // namespace vormek::knx::cemi
