/*
 * Gives the shared L_Data frame its defaults, its NPDU length and its APCI-data test; the derived
 * frame supplies the length field and the child list, whose last entry is the payload.
 */
#include "knx/AbstractFrame.h"

#include "knx/Apci.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace vormek::knx {

void AbstractFrame::setDefaults()
{
    _source.setValue(0);
    _destination.setValue(0);
    _tpciApci.setDefaults();
}

unsigned int AbstractFrame::computeNpduLength() const
{
    if (!isDataTpdu() || children().empty())
        return 0;
    // A payload of 2 bytes gives an NPDU length of 3.
    return static_cast<unsigned int>(children().back()->size()) + 1;
}

void AbstractFrame::beforeWrite()
{
    const unsigned int length = computeNpduLength();
    // The length byte cannot state more; writing it cut would corrupt the telegram.
    if (length > 0xFF)
        throw Poco::RangeException(fmt::format("NPDU length {} does not fit the length byte", length));
    setLength(static_cast<unsigned char>(length));
}

bool AbstractFrame::hasApciData() const
{
    if (!isDataTpdu())
        return false;
    const unsigned short apci = getApci();
    if (!isShortApci(apci))
        return false;
    // For the two APCIs tested here, the data bits count only at NPDU length 1, so a length of 3
    // gives false.
    if (apci == 0x080 || apci == 0x040)
        return getLength() == 1;
    return true;
}

}  // namespace vormek::knx
