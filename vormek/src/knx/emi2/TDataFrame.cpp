/*
 * Keeps the T_Data_Connected TPCI/APCI field in step with the application PDU registered as its
 * last child. The PDU's APCI, and for a short APCI its data bits, go into the field on setDefaults
 * and beforeWrite. After a read, the data bits go back to the PDU.
 */
#include "knx/emi2/TDataFrame.h"

#include "knx/Apci.h"

#include <Poco/Exception.h>

namespace vormek::knx::emi2 {

GenericTDataFrame::GenericTDataFrame()
{
    addFormatter(&_controlField);
    addFormatter(&_source);
    addFormatter(&_destination);
    addFormatter(&_atNpciLength);
    addFormatter(&_tpciApci);
    // An empty PDU is installed at once, so _apdu is never null when afterRead and beforeWrite
    // dereference it.
    setApdu(std::make_shared<Abstract_A_PDU>());
}

void GenericTDataFrame::setApdu(const Abstract_A_PDU::Ptr& apdu)
{
    if (!apdu)
        throw Poco::InvalidArgumentException("An application PDU must be installed");
    // The old PDU is unregistered first, so only one PDU is a child, and it stays behind the
    // TPCI/APCI.
    if (_apdu)
        removeFormatter(_apdu.get());
    _apdu = apdu;
    addFormatter(_apdu.get());
}

bool GenericTDataFrame::isValid() const
{
    // A frame whose APCI differs from the installed PDU's is invalid.
    return Formatter::isValid() && _apdu && _tpciApci.getApci() == _apdu->getApci();
}

void GenericTDataFrame::setDefaults()
{
    if (!_apdu)
        return;
    const unsigned short apci = _apdu->getApci();
    _tpciApci.setApci(apci);
    if (isShortApci(apci))
        _tpciApci.setApciData(_apdu->getApciData());
}

void GenericTDataFrame::afterRead()
{
    if (isShortApci(_tpciApci.getApci()))
        _apdu->setApciData(_tpciApci.getApciData());
}

void GenericTDataFrame::beforeWrite()
{
    const unsigned short apci = _apdu->getApci();
    _tpciApci.setApci(apci);
    if (isShortApci(apci))
        _tpciApci.setApciData(_apdu->getApciData());
    // The length is the PDU size plus one; a 3-byte PDU gives 4.
    _atNpciLength.setLength(static_cast<unsigned int>(_apdu->size()) + 1);
}

}  // namespace vormek::knx::emi2
