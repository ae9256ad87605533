/*
 * Writes and reads back the write log's lines that note certificate exports, and gathers the
 * certificates a log folder keeps on record. exportLogLine joins the constant parts below around a
 * note's values, and exportOf takes a line apart by the same constants, so a change to any of them
 * changes both what is written and what is recognised; lines already in a log in another wording
 * are then passed over. exportedCertificatesIn reads the whole log with readWhole and parses it
 * line by line, and earlierCertificatesIn puts those exports after the files of "images" and drops
 * what WrittenModules already records.
 */
#include "app/device/CertificateRecords.h"

#include "app/device/WriteLog.h"
#include "knx/AddressText.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace talvo {

namespace {

// The parts of the line, in their order.
const std::string Exported = ": FDSK certificate exported to ";
const std::string TheFdskThat = ": the FDSK that ";
const std::string WentInto = "went into";
const std::string MayHaveGoneInto = "may have gone into";
const std::string TheModuleAt = " the module at ";
const std::string SerialNumber = " (serial number ";
const std::string GivenByUser = ", as the user gave it";
const std::string OnRecord = ") is on record there.";
// "yyyy-MM-dd HH:mm:ss", and the serial number as serialNumberText gives it.
const std::string TimeShape = "dddd-dd-dd dd:dd:dd";
const std::string SerialNumberShape = "xx-xx-xx-xx-xx-xx";

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether the text has the shape: 'd' a digit, 'x' an upper-case hex digit, any other character
// itself.
bool hasShape(const std::string& text, const std::string& shape)
{
    if (text.size() != shape.size())
        return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        const bool fits = shape[at] == 'd' ? std::isdigit(c) != 0
            : shape[at] == 'x'             ? std::isdigit(c) || (c >= 'A' && c <= 'F')
                                           : text[at] == shape[at];
        if (!fits)
            return false;
    }
    return true;
}

// The export a line of the write log notes; none for a line of any other form.
std::optional<CertificateFile> exportOf(const std::string& line)
{
    // The path starts right after the time and the fixed text, 19 + 31 = 50 characters in;
    // requiring the line to be longer than that keeps the substr and compare calls below within
    // it.
    const std::size_t pathAt = TimeShape.size() + Exported.size();
    if (line.size() <= pathAt || !hasShape(line.substr(0, TimeShape.size()), TimeShape)
        || line.compare(TimeShape.size(), Exported.size(), Exported) != 0 || !endsWith(line, OnRecord))
        return std::nullopt;
    // The path may hold anything but a line end: the parts after it are found from the line's end.
    const std::size_t serialAt = line.rfind(SerialNumber);
    // Searching back from the serial part finds the last ": the FDSK that " before it, so a path
    // that itself holds that text stays whole in the path.
    const std::size_t thatAt = serialAt == std::string::npos ? serialAt : line.rfind(TheFdskThat, serialAt);
    // thatAt equal to pathAt would mean an empty path, and such a line is not taken as an export.
    if (thatAt == std::string::npos || thatAt <= pathAt)
        return std::nullopt;
    // went is the text between the two parts, e.g. "went into the module at 1.1.5"; only its start
    // is checked, and the address after it is not.
    const std::string went = line.substr(thatAt + TheFdskThat.size(), serialAt - thatAt - TheFdskThat.size());
    const bool mayHave = went.rfind(MayHaveGoneInto + TheModuleAt, 0) == 0;
    if (!mayHave && went.rfind(WentInto + TheModuleAt, 0) != 0)
        return std::nullopt;
    // The serial part lies between " (serial number " and ") is on record there.", e.g.
    // "01-02-03-04-05-06, as the user gave it"; the user's suffix is dropped, so whether the user
    // gave the number is not kept in the record.
    std::string serialNumber = line.substr(
        serialAt + SerialNumber.size(), line.size() - OnRecord.size() - serialAt - SerialNumber.size());
    if (endsWith(serialNumber, GivenByUser))
        serialNumber.resize(serialNumber.size() - GivenByUser.size());
    // 17 characters: six upper-case hex pairs and five dashes; anything else there makes the line
    // no export.
    if (!hasShape(serialNumber, SerialNumberShape))
        return std::nullopt;
    CertificateFile exported;
    // The name is the path as logged, with control characters already turned into "?" by oneLine,
    // so it can differ from the path the file was written to.
    exported.name = line.substr(pathAt, thatAt - pathAt);
    exported.serialNumber = serialNumber;
    exported.time = line.substr(0, TimeShape.size());
    exported.outcome = mayHave ? CertificateOutcome::MayHaveBeenWritten : CertificateOutcome::Written;
    exported.exported = true;
    return exported;
}

// The whole of the file; empty when it is not there. Poco::ReadFileException when it cannot be read.
std::string readWhole(const std::string& path)
{
    const auto unreadable = [&path](int error) {
        return Poco::ReadFileException("the write log " + path + " cannot be read", std::strerror(error));
    };
    // O_CLOEXEC keeps the descriptor out of any process started while the log is open.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        // A missing log means no exports rather than an error.
        if (errno == ENOENT)
            return {};
        throw unreadable(errno);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file, buffer, sizeof buffer);
        // A read interrupted by a signal is retried, not reported.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // errno is kept before close, which may change it.
            const int error = errno;
            ::close(file);
            throw unreadable(error);
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(file);
    return text;
}

}  // namespace

// Bytes below 0x20 and 0x7F become "?", so a newline or carriage return in a path cannot end the
// log line early; bytes from 0x80 up, as in UTF-8 names, pass unchanged.
std::string oneLine(const std::string& text)
{
    std::string logged = text;
    std::replace_if(
        logged.begin(), logged.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    return logged;
}

std::string exportLogLine(const CertificateExportNote& note)
{
    // logTimeText must give the "yyyy-MM-dd HH:mm:ss" form of TimeShape, or exportOf cannot read
    // this line back.
    return logTimeText(note.time) + Exported + oneLine(note.path) + TheFdskThat
        + (note.mayHaveBeenWritten ? MayHaveGoneInto : WentInto) + TheModuleAt
        + vormek::knx::formatIndividualAddressPlain(note.individualAddress) + SerialNumber
        + serialNumberText(note.serialNumber) + (note.givenByUser ? GivenByUser : "") + OnRecord;
}

std::vector<CertificateFile> exportedCertificatesIn(const std::string& logFolder)
{
    std::vector<CertificateFile> exports;
    const std::string log = readWhole(writeLogPath(logFolder));
    // A last line without a trailing newline is still parsed; start = end + 1 then lies past the
    // end and stops the loop.
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        if (auto exported = exportOf(log.substr(start, end - start)))
            exports.push_back(std::move(*exported));
        start = end + 1;
    }
    return exports;
}

std::vector<CertificateFile> earlierCertificatesIn(const std::string& logFolder, const WrittenModules& writes)
{
    std::vector<CertificateFile> records = certificateFilesIn(logFolder);
    std::vector<CertificateFile> exports = exportedCertificatesIn(logFolder);
    // Files in "images" come first, then the exports in log order; nothing is removed as a
    // duplicate between the two.
    records.insert(records.end(), std::make_move_iterator(exports.begin()), std::make_move_iterator(exports.end()));
    // Whatever writes.recorded reports as a write of this run is dropped.
    records.erase(std::remove_if(records.begin(), records.end(),
                      [&writes](const CertificateFile& record) { return writes.recorded(record); }),
        records.end());
    return records;
}

}  // namespace talvo
