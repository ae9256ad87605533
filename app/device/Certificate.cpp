/*
 * Makes a module's FDSK certificate as a QR picture and a human-readable text, writes the picture
 * as an SVG file in the log folder's images folder, and lists those files again. A file's name
 * carries the serial number, the local write time and, for a write that may have gone through, a
 * suffix. certificateFileName builds that name and certificateFilesIn parses it back with a
 * pattern of the same shape, so the two change together. Such uncertain certificates also get a
 * caption under the QR code.
 */
#include "app/device/Certificate.h"

#include "app/device/OwnerFiles.h"

#include "knxqr/FdskCode.h"
#include "knxqr/QrSvg.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>

namespace talvo {

namespace {

// Sizes a certificate needs; other sizes give an empty certificate rather than an exception.
constexpr std::size_t SerialNumberSize = 6;
constexpr std::size_t FdskSize = 16;
constexpr int AutomaticMask = -1;

const char* const ImagesFolder = "images";
const char* const MayHaveBeenWrittenSuffix = "_may-have-been-written";
const char* const MayHaveBeenWrittenCaption = "may have been written";
// Room under the QR code for its caption, in QR modules, and the caption's size.
constexpr int CaptionRoom = 4;
constexpr double CaptionSize = 1.8;

// The picture with the caption under the QR code: it grows by the caption's room at the bottom,
// and the code keeps its place and size.
std::string withCaption(const std::string& svg, const std::string& caption)
{
    // Only viewBox sizes of up to four digits are read; a picture without such a viewBox or a
    // closing tag raises a logic_error, which deriveCertificate turns into an empty certificate.
    static const std::regex viewBox("viewBox=\"0 0 (\\d{1,4}) (\\d{1,4})\"");
    std::smatch found;
    const std::string::size_type end = svg.rfind("</svg>");
    if (!std::regex_search(svg, found, viewBox) || end == std::string::npos)
        throw std::logic_error("The QR picture has no room for a caption");
    const int width = std::stoi(found[1].str());
    const int height = std::stoi(found[2].str()) + CaptionRoom;
    // For a 33 by 33 viewBox the picture becomes 33 by 37, and the caption is centred at x 16.5, y
    // 35.6 (37 - 2 + 0.6), inside the four added modules.
    std::string captioned = svg.substr(0, end)
        + fmt::format("\t<text x=\"{}\" y=\"{}\" font-family=\"sans-serif\" font-size=\"{}\" "
                      "text-anchor=\"middle\" fill=\"#000000\">{}</text>\n",
            width / 2.0, height - CaptionRoom / 2.0 + CaptionSize / 3, CaptionSize, caption)
        + svg.substr(end);
    captioned.replace(static_cast<std::size_t>(found.position(0)), static_cast<std::size_t>(found.length(0)),
        fmt::format("viewBox=\"0 0 {} {}\"", width, height));
    return captioned;
}

std::string timeText(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string imagesFolder(const std::string& logFolder)
{
    return Poco::Path(logFolder).makeDirectory().pushDirectory(ImagesFolder).toString();
}

// The time of a file name's "yyyyMMdd-HHmmss" as "yyyy-MM-dd HH:mm:ss"; empty when it cannot be
// one (the regular expression that found them checked that they are digits).
std::string nameTime(const std::string& digits)
{
    const auto number = [&digits](std::size_t at, std::size_t count) { return std::stoi(digits.substr(at, count)); };
    const int year = number(0, 4);
    const int month = number(4, 2);
    // The day is checked against its month, February following the leap-year rule, so a name with
    // an impossible day is not listed; seconds up to 60 let a leap second through.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int daysInMonth[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The hyphen at index 8 is skipped: hours start at 9, minutes at 11, seconds at 13.
    if (month < 1 || month > 12 || number(6, 2) < 1 || number(6, 2) > daysInMonth[month - 1] || number(9, 2) > 23
        || number(11, 2) > 59 || number(13, 2) > 60)
        return {};
    return fmt::format("{}-{}-{} {}:{}:{}", digits.substr(0, 4), digits.substr(4, 2), digits.substr(6, 2),
        digits.substr(9, 2), digits.substr(11, 2), digits.substr(13, 2));
}

}  // namespace

std::string serialNumberText(const std::vector<unsigned char>& serialNumber)
{
    std::string text;
    // Bytes 0A 1B become "0A-1B"; no bytes give an empty text.
    for (unsigned char byte : serialNumber)
        text += fmt::format(text.empty() ? "{:02X}" : "-{:02X}", byte);
    return text;
}

Certificate deriveCertificate(
    const std::vector<unsigned char>& serialNumber, const std::vector<unsigned char>& fdsk, CertificateOutcome outcome)
{
    if (serialNumber.size() != SerialNumberSize || fdsk.size() != FdskSize)
        return {};
    try {
        Certificate certificate;
        certificate.svg = vormek::knxqr::toSvg(vormek::knxqr::encode(serialNumber, fdsk), AutomaticMask);
        if (outcome == CertificateOutcome::MayHaveBeenWritten)
            certificate.svg = withCaption(certificate.svg, MayHaveBeenWrittenCaption);
        certificate.text = vormek::knxqr::encodeHumanReadable(serialNumber, fdsk);
        return certificate;
    } catch (const std::exception&) {
        return {};
    }
}

std::string certificateFileName(
    const std::vector<unsigned char>& serialNumber, std::time_t writeTime, CertificateOutcome outcome)
{
    // Serial number 0A-1B gives "0A-1B_<yyyyMMdd-HHmmss>.svg", with "_may-have-been-written"
    // before the extension for an uncertain write.
    return serialNumberText(serialNumber) + "_" + timeText(writeTime)
        + (outcome == CertificateOutcome::MayHaveBeenWritten ? MayHaveBeenWrittenSuffix : "") + ".svg";
}

std::string writeCertificateFile(const std::string& logFolder, const std::vector<unsigned char>& serialNumber,
    const std::string& svg, std::time_t writeTime, CertificateOutcome outcome)
{
    const std::string folder = imagesFolder(logFolder);
    makeOwnerFolder(folder);
    const std::string path
        = Poco::Path(folder).setFileName(certificateFileName(serialNumber, writeTime, outcome)).toString();
    writeOwnerFile(path, svg);
    return path;
}

std::vector<CertificateFile> certificateFilesIn(const std::string& logFolder)
{
    std::vector<CertificateFile> files;
    // Matches the names certificateFileName makes: hyphenated upper-case hex bytes, an underscore,
    // eight and six digits, and the optional suffix.
    static const std::regex name(std::string("((?:[0-9A-F]{2}-)*[0-9A-F]{2})_(\\d{8}-\\d{6})(")
        + MayHaveBeenWrittenSuffix + ")?\\.svg");
    const std::string folder = imagesFolder(logFolder);
    const auto notListed = [&folder](int error) {
        return Poco::ReadFileException(
            "the certificate files in " + folder + " cannot be listed", std::strerror(error));
    };
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) {
        const int error = errno;
        struct stat status{};
        // Only a folder that is not there at all holds none.
        if (error == ENOENT && ::lstat(folder.c_str(), &status) != 0 && errno == ENOENT)
            return files;
        throw notListed(error);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(listing, &::closedir);
    for (;;) {
        // errno is cleared first because readdir returns null both at the end and on an error.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0)
                throw notListed(errno);
            break;
        }
        std::smatch found;
        const std::string entryName = entry->d_name;
        if (!std::regex_match(entryName, found, name))
            continue;
        struct stat status{};
        // The entry itself is examined, not what a link points to, so only regular files count.
        if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            throw notListed(errno);
        const std::string time = nameTime(found[2].str());
        if (S_ISREG(status.st_mode) && !time.empty())
            files.push_back({entryName, found[1].str(), time,
                found[3].matched ? CertificateOutcome::MayHaveBeenWritten : CertificateOutcome::Written});
    }
    // Sorted by name, each serial number's files stand together, and the fixed-width time puts
    // earlier writes first within one serial number.
    std::sort(files.begin(), files.end(),
        [](const CertificateFile& a, const CertificateFile& b) { return a.name < b.name; });
    return files;
}

}  // namespace talvo
