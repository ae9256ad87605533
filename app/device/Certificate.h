// Certificate: a module's FDSK certificate, derived from its serial number and FDSK: the
// human-readable FDSK code (six groups of six characters) and the QR code of the FDSK code as an
// SVG document; and the file in which the write log keeps it. The text and the picture carry the
// FDSK: they are shown and saved where the user asks, never logged or used in file names.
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

// The certificate of a 6-byte serial number and a 16-byte FDSK; empty for other lengths or when
// the code cannot be made. Text and picture are set together or not at all.
Certificate deriveCertificate(const std::vector<unsigned char>& serialNumber, const std::vector<unsigned char>& fdsk);

// The serial number as the certificate files name it: upper-case hex bytes joined by "-".
std::string serialNumberText(const std::vector<unsigned char>& serialNumber);

// Whether the module holds what a certificate file shows: written, or a write whose outcome is not
// known left it in the module or not.
enum class CertificateOutcome
{
    Written,
    MayHaveBeenWritten,
};

// Writes the certificate picture into the sub-folder "images" of the log folder (made with its
// missing parents, owner-only), as "<serial number>_<yyyyMMdd-HHmmss>.svg" (the serial number as
// upper-case hex bytes joined by "-", the write time in local time), or, for a certificate the
// module may hold, "<serial number>_<yyyyMMdd-HHmmss>_may-have-been-written.svg"; readable by the
// owner only, replacing an earlier file of that name. The file appears under its name only once
// all of it is on the disk; one that cannot be written leaves no file behind. Returns the path;
// Poco::CreateFileException with the path and the reason when the folder or the file cannot be
// written.
std::string writeCertificateFile(const std::string& logFolder, const std::vector<unsigned char>& serialNumber,
    const std::string& svg, std::time_t writeTime, CertificateOutcome outcome);

// Writes the text into the file (replacing its content), readable by the owner only when new;
// Poco::CreateFileException with the path and the reason when it cannot.
void writeOwnerFile(const std::string& path, const std::string& text);
// Makes the folder with its missing parents, owner-only for the ones it makes; Poco::CreateFileException
// with the path and the reason when it cannot.
void makeOwnerFolder(const std::string& path);

}  // namespace talvo
