// OwnerFiles: the files and folders in which the program keeps keys and their records (the write
// log, certificates in the log folder, certificates the user exports), readable by their owner
// only and made so that a failure or a power loss leaves either the whole new file or what was
// there before. A file is written beside its name, put on the disk, renamed into place, and its
// folder's entry of it put on the disk too before the call returns; a folder that is made has its
// parent's entry of it on the disk as well. Plain functions, called on the GUI thread.
#pragma once

#include <string>

namespace talvo {

// Makes the folder with its missing parents, owner-only for the ones it makes, each one's entry in
// its parent on the disk; Poco::CreateFileException with the path and the reason when it cannot.
void makeOwnerFolder(const std::string& path);

// Writes the text as the whole of the file at the path, readable by the owner only (a file it
// replaces is replaced, not rewritten; a symbolic link there is followed to the file it names),
// and returns once the file and its folder's entry of it are on the disk. A failure leaves what
// was under the path as it was and no part of the text there or beside it;
// Poco::CreateFileException with the path and the reason.
void writeOwnerFile(const std::string& path, const std::string& text);

// Puts the folder that holds the path, with its entry of it, on the disk; 0 or the reason it could
// not.
int syncFolderOf(const std::string& path);

// Writes all of the bytes into the open file at its offset (a signal does not stop it); 0 or the
// reason of the write that failed, with how many of them went in.
int writeAll(int file, const std::string& bytes, std::size_t& written);

}  // namespace talvo
