#include "app/UnrecordedFdsk.h"

#include "app/device/WriteLog.h"
#include "knx/AddressText.h"

namespace talvo {

void UnrecordedFdsk::hold(
    const Bytes& fdsk, bool mayHaveBeenWritten, unsigned short individualAddress, const Bytes& serialNumber)
{
    _fdsk = fdsk;
    _mayHaveBeenWritten = mayHaveBeenWritten;
    _individualAddress = individualAddress;
    _serialNumber = serialNumber;
}

bool UnrecordedFdsk::isRecordedBy(const Bytes& serialNumber, const Bytes& fdsk) const
{
    return isHeld() && fdsk == _fdsk && (_serialNumber.empty() || serialNumber == _serialNumber);
}

Certificate UnrecordedFdsk::certificate() const
{
    if (_serialNumber.empty())
        return {};
    return deriveCertificate(_serialNumber, _fdsk,
        _mayHaveBeenWritten ? CertificateOutcome::MayHaveBeenWritten : CertificateOutcome::Written);
}

std::string UnrecordedFdsk::moduleText() const
{
    return "the module at " + vormek::knx::formatIndividualAddressPlain(_individualAddress) + " (serial number "
        + (_serialNumber.empty() ? "not known" : serialNumberText(_serialNumber)) + ")";
}

std::string UnrecordedFdsk::text() const
{
    return std::string("The FDSK in the table ") + (_mayHaveBeenWritten ? "may have gone into " : "went into ")
        + moduleText() + ", and its certificate was not recorded: the key is on record nowhere else.";
}

std::string UnrecordedFdsk::discardedText(std::time_t time) const
{
    return logTimeText(time) + ": FDSK discarded from the table: it "
        + (_mayHaveBeenWritten ? "may have gone into " : "went into ") + moduleText()
        + ", and its certificate was not recorded.";
}

}  // namespace talvo
