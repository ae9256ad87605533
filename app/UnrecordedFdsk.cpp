/*
 * Builds the certificate data and the texts for an FDSK whose certificate was not recorded. Every
 * text names the module by its address and its serial number, or says that serial number is not
 * known. Each text also tells whether the write surely or only maybe went through, and
 * certificates and file names carry that same outcome.
 */
#include "app/UnrecordedFdsk.h"

#include "app/device/CertificateRecords.h"
#include "app/device/WriteLog.h"
#include "knx/AddressText.h"

namespace talvo {

UnrecordedFdsk::UnrecordedFdsk(const Bytes& fdsk, bool mayHaveBeenWritten, unsigned short individualAddress,
    const Bytes& serialNumber, std::time_t writeTime, WrittenModules::EntryId write)
    : _fdsk(fdsk)
    , _mayHaveBeenWritten(mayHaveBeenWritten)
    , _individualAddress(individualAddress)
    , _serialNumber(serialNumber)
    , _writeTime(writeTime)
    , _write(write)
{
}

bool UnrecordedFdsk::isRecordedBy(const Bytes& serialNumber, const Bytes& fdsk) const
{
    // An empty serial number never matches, not even an empty one given here, so no certificate
    // records an entry whose module's serial number is not known.
    return fdsk == _fdsk && !_serialNumber.empty() && serialNumber == _serialNumber;
}

CertificateOutcome UnrecordedFdsk::outcome() const
{
    // The outcome decides the certificate's caption and the suffix of its file name.
    return _mayHaveBeenWritten ? CertificateOutcome::MayHaveBeenWritten : CertificateOutcome::Written;
}

Certificate UnrecordedFdsk::certificate(const Bytes& serialNumber) const
{
    return deriveCertificate(serialNumber, _fdsk, outcome());
}

std::string UnrecordedFdsk::fileName(const Bytes& serialNumber) const
{
    return certificateFileName(serialNumber, _writeTime, outcome());
}

std::string UnrecordedFdsk::moduleText() const
{
    // An unknown serial number reads "(serial number not known)"; a known one is shown as
    // hyphenated hex bytes.
    return "the module at " + vormek::knx::formatIndividualAddressPlain(_individualAddress) + " (serial number "
        + (_serialNumber.empty() ? "not known" : serialNumberText(_serialNumber)) + ")";
}

std::string UnrecordedFdsk::wentInto() const
{
    return _mayHaveBeenWritten ? "may have gone into" : "went into";
}

std::string UnrecordedFdsk::discardedText(std::time_t time) const
{
    return logTimeText(time) + ": FDSK discarded from the table: it " + wentInto() + " " + moduleText()
        + ", and its certificate was not recorded.";
}

std::string UnrecordedFdsk::exportedText(
    std::time_t time, const std::string& path, const Bytes& givenSerialNumber) const
{
    // An empty given serial number means the module's own is logged, and the line is then marked
    // as not given by the user.
    const bool given = !givenSerialNumber.empty();
    return exportLogLine(
        {time, path, _mayHaveBeenWritten, _individualAddress, given ? givenSerialNumber : _serialNumber, given});
}

std::string UnrecordedFdsk::notExportedText(
    std::time_t time, const Bytes& serialNumber, const std::string& reason) const
{
    return logTimeText(time) + ": FDSK certificate of serial number " + serialNumberText(serialNumber)
        + " not exported (" + oneLine(reason) + "): the FDSK that " + wentInto() + " " + moduleText()
        + " stays in the table.";
}

std::string unrecordedFdskText(const std::vector<UnrecordedFdsk>& held)
{
    // The key may be on record for other modules; what is missing is this module's serial number
    // with this key.
    if (held.size() == 1) {
        const Bytes& serialNumber = held.front().serialNumber();
        // With one module, the missing record is named by its serial number, or as "that module"
        // when the serial number is not known.
        return "The FDSK in the table " + held.front().wentInto() + " " + held.front().moduleText()
            + ", and its certificate was not recorded: no certificate of "
            + (serialNumber.empty() ? "that module" : "serial number " + serialNumberText(serialNumber))
            + " with this key is on record.";
    }
    // Any count other than one, zero included, takes this form: a summary line, then one line for
    // each module with its write time.
    std::string text = "The FDSK in the table went into " + std::to_string(held.size())
        + " modules, and their certificates were not recorded: no certificate of these modules with this key is "
          "on record.";
    for (const UnrecordedFdsk& fdsk : held)
        text += "\n" + logTimeText(fdsk.writeTime()) + ": it " + fdsk.wentInto() + " " + fdsk.moduleText() + ".";
    return text;
}

}  // namespace talvo
