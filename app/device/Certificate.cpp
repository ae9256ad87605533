#include "app/device/Certificate.h"

#include "knxqr/FdskCode.h"
#include "knxqr/QrSvg.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

constexpr std::size_t SerialNumberSize = 6;
constexpr std::size_t FdskSize = 16;
constexpr int AutomaticMask = -1;

[[noreturn]] void throwNotWritten(const std::string& path, int error)
{
    throw Poco::CreateFileException(path, std::strerror(error));
}

std::string timeText(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Writes all of the text into the open file (durable: and onto the disk) and closes it; the error
// of the first step that failed, 0 when all went in.
int writeAndClose(int file, const std::string& text, bool durable)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(file, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(file);
            return error;
        }
        written += static_cast<std::size_t>(count);
    }
    if (durable && ::fsync(file) != 0) {
        const int error = errno;
        ::close(file);
        return error;
    }
    return ::close(file) == 0 ? 0 : errno;
}

}  // namespace

std::string serialNumberText(const std::vector<unsigned char>& serialNumber)
{
    std::string text;
    for (unsigned char byte : serialNumber)
        text += fmt::format(text.empty() ? "{:02X}" : "-{:02X}", byte);
    return text;
}

Certificate deriveCertificate(const std::vector<unsigned char>& serialNumber, const std::vector<unsigned char>& fdsk)
{
    if (serialNumber.size() != SerialNumberSize || fdsk.size() != FdskSize)
        return {};
    try {
        Certificate certificate;
        certificate.svg = vormek::knxqr::toSvg(vormek::knxqr::encode(serialNumber, fdsk), AutomaticMask);
        certificate.text = vormek::knxqr::encodeHumanReadable(serialNumber, fdsk);
        return certificate;
    } catch (const std::exception&) {
        return {};
    }
}

void makeOwnerFolder(const std::string& path)
{
    Poco::Path folder(path);
    folder.makeDirectory();
    std::string made = folder.isAbsolute() ? "/" : "";
    for (int depth = 0; depth < folder.depth(); ++depth) {
        made += folder[depth] + "/";
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            throwNotWritten(path, errno);
    }
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        throwNotWritten(path, errno);
    if (!S_ISDIR(status.st_mode))
        throwNotWritten(path, ENOTDIR);
}

void writeOwnerFile(const std::string& path, const std::string& text)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        throwNotWritten(path, errno);
    if (const int error = writeAndClose(file, text, false))
        throwNotWritten(path, error);
}

std::string writeCertificateFile(const std::string& logFolder, const std::vector<unsigned char>& serialNumber,
    const std::string& svg, std::time_t writeTime, CertificateOutcome outcome)
{
    const std::string folder = Poco::Path(logFolder).makeDirectory().pushDirectory("images").toString();
    makeOwnerFolder(folder);
    const std::string name = serialNumberText(serialNumber) + "_" + timeText(writeTime)
        + (outcome == CertificateOutcome::MayHaveBeenWritten ? "_may-have-been-written" : "") + ".svg";
    const std::string path = Poco::Path(folder).setFileName(name).toString();
    // Written beside its name and renamed once it is all on the disk: a disk that cannot take it
    // leaves nothing under the certificate's name.
    std::string part = Poco::Path(folder).setFileName(".certificate-XXXXXX").toString();
    const int file = ::mkostemp(part.data(), O_CLOEXEC);
    if (file < 0)
        throwNotWritten(path, errno);
    int error = writeAndClose(file, svg, true);
    if (error == 0 && ::rename(part.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(part.c_str());
        throwNotWritten(path, error);
    }
    return path;
}

}  // namespace talvo
