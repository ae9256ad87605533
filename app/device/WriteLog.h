// WriteLog: the append-only text log of configuration writes, "logfile.txt" in the log folder the
// user chose. Each write attempt appends one block: the time, the items to write and those left
// out with why, then either "Result: OK" or "Result: Failed" with the reason. Keys, the FDSK and
// the certificate text appear only as "********". The log file is readable by its owner only when
// the log creates it.
//
// Opened for one write attempt by the configuration model (and for a note of the key's record) on
// the GUI thread; every line is written to the file at once, so a crash leaves the lines written so
// far, and sync puts them on the disk where a record must survive a power loss. Only opening it
// throws: a line that cannot be written is kept as the log's failure and the lines after it are
// left out, so that the log never stands in for what the module answered. The record written so far
// stays, and a last line says where and why it is cut ("Record cut here: <reason>"): before each
// line the log reserves the file's room for that line and for this note, so a full disk cuts the
// record between two lines and leaves the note room enough (where the file system cannot reserve,
// the note is written where it still fits).
#pragma once

#include <ctime>
#include <string>

namespace talvo {

// A time as the write log gives it: "yyyy-MM-dd HH:mm:ss", local time.
std::string logTimeText(std::time_t time);
// The path of the write log in the folder.
std::string writeLogPath(const std::string& folder);

class WriteLog
{
public:
    // Makes the folder with its missing parents and opens the log for appending;
    // Poco::CreateFileException with the path and the reason when either fails.
    explicit WriteLog(const std::string& folder);
    ~WriteLog();
    WriteLog(const WriteLog&) = delete;
    WriteLog& operator=(const WriteLog&) = delete;

    // "=" line, "Current time: yyyy-MM-dd HH:mm:ss", "-" line, "Try write following configuration:".
    void beginAttempt();
    // "* Item: <name> : Value: <value>".
    void item(const std::string& name, const std::string& value);
    // "* Item: <name> : Value: ********".
    void maskedItem(const std::string& name);
    void separator();
    void additionalItems();
    // "Left out:", then for each item "* Item: <name> : <reason>".
    void leftOutItems();
    void leftOut(const std::string& name, const std::string& reason);
    // One line of its own, for what the attempt met beside the module's answers.
    void note(const std::string& text);
    // Puts the lines written so far on the disk, with the folder's entry of the log; a failure is
    // kept as the log's failure (no line is written after it).
    void sync();
    // "Result: OK", "=" line, empty line.
    void succeeded();
    // "Result: Failed", the reason, "-" line, empty line.
    void failed(const std::string& reason);
    // Why lines are missing: the path and the reason of the first line that could not be written;
    // empty while every line went in.
    const std::string& failure() const { return _failure; }

    static const std::string Mask;

private:
    void line(const std::string& text);
    // The file's room for the bytes past its end; 0 or the reason it has none.
    int reserve(std::size_t bytes) const;
    // Keeps the reason as the failure and ends the record with the note that it is cut.
    void cut(int error, bool midLine);

    std::string _path;
    int _file = -1;
    std::string _failure;
};

}  // namespace talvo
