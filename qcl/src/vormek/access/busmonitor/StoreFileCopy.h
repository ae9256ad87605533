// StoreFileCopy: the byte copies of the SQLite store's files: a telegram-list file, with the journal
// or write-ahead log that SQLite keeps beside it, into the private temporary file that opening it
// works on, and the store file onto a telegram-list file (Save). The kernel copies the bytes where it
// can (copy_file_range, no pass through this process), reads and writes them otherwise; a Save's copy
// goes to the disk as it is made, a bounded part of it waiting in memory unwritten. A failure
// tells the system's reason (errno) and whether the reading or the writing failed. The copies report
// their progress (core/Progress.h). Any thread; no state beyond the side-file copies' names.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace qcl {

// An open file descriptor, closed with the object.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    int get() const { return _fd; }
    // Closes it now; the errno of a failed close, else 0.
    int close();

private:
    int _fd;
};

// The outcome of a copy: 0, or the errno of the read or write that failed.
struct CopyResult {
    int error = 0;
    bool reading = false;
    qint64 bytes = 0;  // copied
};

// Copies the rest of the descriptor from into the descriptor to, both from their current offsets.
// toDisk: the copy is to be synced, so it goes to the disk as it is made, holding a bounded number
// of its bytes in memory unwritten; a failed write to the disk ends it as a failed write.
CopyResult copyDescriptor(int from, int to, bool toDisk = false);

// Writes a copy of the file source to the path target. The copy is made beside the target (a
// symbolic link there is followed to the file it names) as <target>.saving-XXXXXX, is its owner's
// alone (0600), goes to the disk, and then replaces the target, and the folder goes to the disk with
// the new name: a failure before the rename leaves an earlier file there as it was. Copies of earlier
// Saves to the same target that were ended before their rename (the program killed) are removed
// first: only files of that exact name that such a Save makes (this user's, 0600, one link) and that
// no Save under way holds locked. Throws Poco::WriteFileException naming the target and the system's
// reason.
void saveFileCopy(const QString& source, const QString& target);

// What SQLite keeps beside a database file until the file holds it: the rollback journal
// (<file>-journal) of a transaction that did not end, which SQLite rolls back, and the write-ahead
// log (<file>-wal) of committed changes, which it reads with the file. Copied beside a private copy
// of the file under the copy's name with the same endings, they let SQLite bring the copy to the
// state that every reader of the file sees. The object removes what is left of them beside the copy
// as it goes (SQLite removes them once it has brought them into the copy), with the index of the
// write-ahead log that SQLite makes there: it lives until the copy has been read through a
// connection that is out of write-ahead logging, or the copy is given up.
class SideFileCopies
{
public:
    explicit SideFileCopies(const QString& copy);
    SideFileCopies(const SideFileCopies&) = delete;
    SideFileCopies& operator=(const SideFileCopies&) = delete;
    ~SideFileCopies();

    // Copies those that the file has, not empty (a symbolic link to the file followed as SQLite
    // follows it); the reason one could not be read or copied, or the empty text.
    std::string copyFrom(const QString& file);

private:
    QByteArray _copy;
};

}  // namespace qcl
