// CertificateRecords: what a log folder keeps of the FDSK certificates of written modules, by which
// a later write, in this run or after a restart, knows that a serial number has a key on record:
// the certificate files in its sub-folder "images", and the certificates the user exported where
// they chose for keys whose certificate a write could not record there, each noted by one line of
// the write log. Those lines are written and read back here, in one fixed form:
//
//     <yyyy-MM-dd HH:mm:ss>: FDSK certificate exported to <path>: the FDSK that <went into | may
//     have gone into> the module at <address> (serial number <serial>[, as the user gave it]) is on
//     record there.
//
// (on one line; control characters of the path are logged as "?", so that a path cannot break the
// line or make one up). The key itself is in none of them. Plain functions, on the GUI thread.
#pragma once

#include "app/device/Certificate.h"
#include "app/device/WrittenModules.h"

#include <ctime>
#include <string>
#include <vector>

namespace talvo {

// An export of the certificate of a key that went into a module, as the write log notes it.
struct CertificateExportNote
{
    std::time_t time = 0;
    std::string path;
    bool mayHaveBeenWritten = false;
    unsigned short individualAddress = 0;
    std::vector<unsigned char> serialNumber;
    // Whether the user gave the serial number (the module did not tell its own).
    bool givenByUser = false;
};

// The write log's line of the export.
std::string exportLogLine(const CertificateExportNote& note);
// The text as the write log's lines give a path or a reason: control characters as "?".
std::string oneLine(const std::string& text);

// The exports the write log of the log folder notes (logfile.txt; none when it is not there), in
// its order, as certificate records (exported, named by the logged path). Lines of any other form
// are passed over. Poco::ReadFileException with the path and the reason when the log cannot be
// read, for it may hold some.
std::vector<CertificateFile> exportedCertificatesIn(const std::string& logFolder);

// The certificates the log folder keeps on record that no write of this run recorded (those are
// told with their writes): the files in "images" (certificateFilesIn), then the exports its write
// log notes. Poco::ReadFileException when either cannot be read.
std::vector<CertificateFile> earlierCertificatesIn(const std::string& logFolder, const WrittenModules& writes);

}  // namespace talvo
