/*
 * Appends each write attempt's block of lines to the log file one line at a time, through a raw
 * append-only descriptor. Before each line is written, its bytes plus CutNoteRoom are reserved
 * past the file's end, so a full disk stops the record between lines and the cut note still fits.
 * After the first failure, line and sync do nothing more, and failure() reports why.
 */
#include "app/device/WriteLog.h"

#include "app/device/OwnerFiles.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo {

namespace {

constexpr std::size_t RuleLength = 65;
// Room kept past the end of the record for the note that it is cut there (a line end, the note
// and the longest reason of the C library).
constexpr std::size_t CutNoteRoom = 128;
const std::string DoubleRule(RuleLength, '=');
const std::string SingleRule(RuleLength, '-');

}  // namespace

std::string logTimeText(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string writeLogPath(const std::string& folder)
{
    return Poco::Path(folder).makeDirectory().setFileName("logfile.txt").toString();
}

const std::string WriteLog::Mask = "********";

WriteLog::WriteLog(const std::string& folder)
    : _path(writeLogPath(folder))
{
    makeOwnerFolder(folder);
    // Mode 0600 applies only when the file is created; an existing log keeps its mode. O_APPEND
    // makes each write land at the current end.
    _file = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (_file < 0)
        throw Poco::CreateFileException(_path, std::strerror(errno));
}

WriteLog::~WriteLog()
{
    ::close(_file);
}

void WriteLog::line(const std::string& text)
{
    if (!_failure.empty())
        return;
    const std::string bytes = text + "\n";
    // Reserving before writing makes a full disk fail here, before any byte of the line goes out,
    // so the record ends on a whole line.
    if (const int error = reserve(bytes.size() + CutNoteRoom)) {
        cut(error, false);
        return;
    }
    std::size_t written = 0;
    if (const int error = writeAll(_file, bytes, written))
        cut(error, written > 0);
}

int WriteLog::reserve(std::size_t bytes) const
{
    struct stat status{};
    if (::fstat(_file, &status) != 0)
        return errno;
    int result = 0;
    // FALLOC_FL_KEEP_SIZE allocates blocks past the end without changing the file's size, so
    // reserved room adds no bytes to the log; EINTR retries.
    do
        result = ::fallocate(_file, FALLOC_FL_KEEP_SIZE, status.st_size, static_cast<off_t>(bytes));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    // A file system that reserves nothing takes the lines as they come.
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

void WriteLog::cut(int error, bool midLine)
{
    _failure = _path + ": " + std::strerror(error);
    std::size_t written = 0;
    // A failure of the note's own write is ignored, since _failure already holds the reason.
    writeAll(_file, std::string(midLine ? "\n" : "") + "Record cut here: " + std::strerror(error) + "\n", written);
}

void WriteLog::beginAttempt()
{
    line(DoubleRule);
    line("Current time: " + logTimeText(std::time(nullptr)));
    line(SingleRule);
    line("Try write following configuration:");
}

void WriteLog::item(const std::string& name, const std::string& value)
{
    line("* Item: " + name + " : Value: " + value);
}

void WriteLog::maskedItem(const std::string& name)
{
    item(name, Mask);
}

void WriteLog::separator()
{
    line(SingleRule);
}

void WriteLog::additionalItems()
{
    line("Additional items:");
}

void WriteLog::leftOutItems()
{
    line("Left out:");
}

void WriteLog::leftOut(const std::string& name, const std::string& reason)
{
    line("* Item: " + name + " : " + reason);
}

void WriteLog::note(const std::string& text)
{
    line(text);
}

void WriteLog::sync()
{
    if (!_failure.empty())
        return;
    // Syncs the file first, then its folder, so that the directory entry of a newly created log
    // also survives a power loss.
    int error = ::fsync(_file) == 0 ? 0 : errno;
    if (error == 0)
        error = syncFolderOf(_path);
    if (error != 0)
        _failure = _path + ": " + std::strerror(error);
}

void WriteLog::succeeded()
{
    line("Result: OK");
    line(DoubleRule);
    line("");
}

void WriteLog::failed(const std::string& reason)
{
    line("Result: Failed");
    line(reason);
    line(SingleRule);
    line("");
}

}  // namespace talvo
