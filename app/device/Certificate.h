// Certificate: a module's FDSK certificate, derived from its serial number and FDSK: the
// human-readable FDSK code (six groups of six characters) and the QR code of the FDSK code as an
// SVG document, with the caption "may have been written" under the code when the module may hold
// that FDSK or still the one before; and the files in which the write log keeps certificates,
// whose names tell the serial number, the time of the write and that caption. The text and the
// picture carry the FDSK: they are shown and saved where the user asks, never logged or used in
// file names. Plain functions, called on the GUI thread.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace talvo {

struct Certificate
{
    std::string text;
    std::string svg;

    bool isEmpty() const { return text.empty(); }
};

// Whether the module holds what a certificate shows: written, or a write whose outcome is not
// known left it in the module or not.
enum class CertificateOutcome
{
    Written,
    MayHaveBeenWritten,
};

// The certificate of a 6-byte serial number and a 16-byte FDSK; empty for other lengths or when
// the code cannot be made. Text and picture are set together or not at all. The picture of one
// that may have been written says so in a caption under the QR code, which stays the same.
Certificate deriveCertificate(const std::vector<unsigned char>& serialNumber, const std::vector<unsigned char>& fdsk,
    CertificateOutcome outcome = CertificateOutcome::Written);

// The serial number as the certificate files name it: upper-case hex bytes joined by "-".
std::string serialNumberText(const std::vector<unsigned char>& serialNumber);

// The name of a certificate's file: "<serial number>_<yyyyMMdd-HHmmss>.svg" (the serial number as
// upper-case hex bytes joined by "-", the time of the write in local time), or, for a certificate
// the module may hold, "<serial number>_<yyyyMMdd-HHmmss>_may-have-been-written.svg".
std::string certificateFileName(
    const std::vector<unsigned char>& serialNumber, std::time_t writeTime, CertificateOutcome outcome);

// Writes the certificate picture into the sub-folder "images" of the log folder (made with its
// missing parents, owner-only), named by certificateFileName, as writeOwnerFile writes: the file
// appears under its name only once all of it is on the disk, and the call returns once the folder's
// entry of it is there too (a folder just made with its own parent's); one that cannot be written
// leaves no file behind. Returns the path; Poco::CreateFileException with the path and the reason
// when the folder or the file cannot be written or synced.
std::string writeCertificateFile(const std::string& logFolder, const std::vector<unsigned char>& serialNumber,
    const std::string& svg, std::time_t writeTime, CertificateOutcome outcome);

// A certificate file that a write left in the log folder, as its name tells, or one the user
// exported, as the write log of the log folder notes it (CertificateRecords).
struct CertificateFile
{
    // The file's name in the sub-folder "images"; for an export, its path as the log gives it.
    std::string name;
    // The serial number the certificate is of, as serialNumberText gives it.
    std::string serialNumber;
    // The time of the write (of the export), "yyyy-MM-dd HH:mm:ss" in local time.
    std::string time;
    CertificateOutcome outcome = CertificateOutcome::Written;
    // Whether the user exported it where they chose (outside "images", maybe).
    bool exported = false;
};

// The certificate files in the sub-folder "images" of the log folder, in the order of their names
// (by serial number, then by time): plain files named exactly as writeCertificateFile names them,
// with a time that can be one. Nothing else there counts, and nothing is opened. A folder that is
// not there has none. Anything else that keeps a certificate file from being told (a file in the
// folder's place, a folder that cannot be listed to its end, an entry whose kind cannot be read)
// raises Poco::ReadFileException with the path and the reason, for it may hold certificates.
std::vector<CertificateFile> certificateFilesIn(const std::string& logFolder);

}  // namespace talvo
