// The write log's lines by which a log folder keeps the certificates the user exported: each line
// the program writes is read back as a record of its serial number (and so is a line that an
// earlier version of the program wrote in the same form), lines of any other form are not, a path
// cannot break its line or make one up, and a log that cannot be read stops the reader.
#include "app/device/CertificateRecords.h"
#include "app/device/WriteLog.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace talvo;

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes Given{0x00, 0xFA, 0x00, 0x00, 0xC0, 0x01};
const Bytes Own{0x00, 0xFA, 0x01, 0x02, 0x03, 0x04};

std::string newFolder()
{
    const std::string folder = Poco::Path(Poco::Path::temp()).pushDirectory(Poco::TemporaryFile::tempName()).toString();
    Poco::TemporaryFile::registerForDeletion(folder);
    Poco::File(folder).createDirectories();
    return folder;
}

}  // namespace

TEST(CertificateRecordsTest, TheWriteLogsExportLinesAreReadBackAsRecordsOfTheirSerialNumbers)
{
    const std::string folder = newFolder();
    const std::time_t time = 1'800'000'000;
    const std::string tricky
        = "/x/a: the FDSK that went into the module at 1.1.1 (serial number 00-FA-00-00-00-01) is on record there.svg";
    {
        WriteLog log(folder);
        log.note(exportLogLine({time, "/media/usb/C001.svg", false, 0x1105, Given, true}));
        log.note(exportLogLine({time, tricky, true, 0x1106, Own, false}));
        log.note(exportLogLine({time, "/x/line\nbreak.svg", false, 0x1105, Own, false}));
        // As an earlier version of the program wrote it.
        log.note("2026-12-17 20:13:19: FDSK certificate exported to /home/me/C001.svg: the FDSK that went into the "
                 "module at 1.1.5 (serial number 00-FA-00-00-C0-01, as the user gave it) is on record there.");
        // None of these is an export.
        for (const char* line : {
                 "2026-12-17 20:13:19: FDSK certificate exported to : the FDSK that went into the module at 1.1.5 "
                 "(serial number 00-FA-00-00-C0-01) is on record there.",
                 "2026-12-17 20:13:19: FDSK certificate exported to /x.svg: the FDSK that went into the module at "
                 "1.1.5 (serial number not known) is on record there.",
                 "2026-12-17 20:13:19: FDSK certificate exported to /x.svg: the FDSK that went into the module at "
                 "1.1.5 (serial number 00-fa-00-00-c0-01) is on record there.",
                 "2026-12-17 20:13:19: FDSK certificate exported to /x.svg: the FDSK that went into the module at "
                 "1.1.5 (serial number 00-FA-00-00-C0-01) is on rec",
                 "2026-12-17 20:13: FDSK certificate exported to /x.svg: the FDSK that went into the module at 1.1.5 "
                 "(serial number 00-FA-00-00-C0-01) is on record there.",
                 "2026-12-17 20:13:19: FDSK discarded from the table: it went into the module at 1.1.5 (serial "
                 "number 00-FA-00-00-C0-01), and its certificate was not recorded.",
                 "\xff\xfe\x01 (serial number ) is on record there.",
             })
            log.note(line);
    }

    const std::vector<CertificateFile> records = exportedCertificatesIn(folder);
    ASSERT_EQ(records.size(), 4u);
    const std::string at = logTimeText(time);
    const struct
    {
        std::string name;
        std::string serialNumber;
        std::string time;
        CertificateOutcome outcome;
    } expected[] = {
        {"/media/usb/C001.svg", "00-FA-00-00-C0-01", at, CertificateOutcome::Written},
        {tricky, "00-FA-01-02-03-04", at, CertificateOutcome::MayHaveBeenWritten},
        {"/x/line?break.svg", "00-FA-01-02-03-04", at, CertificateOutcome::Written},
        {"/home/me/C001.svg", "00-FA-00-00-C0-01", "2026-12-17 20:13:19", CertificateOutcome::Written},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].name, expected[i].name);
        EXPECT_EQ(records[i].serialNumber, expected[i].serialNumber);
        EXPECT_EQ(records[i].time, expected[i].time);
        EXPECT_EQ(records[i].outcome, expected[i].outcome);
        EXPECT_TRUE(records[i].exported);
    }
}

TEST(CertificateRecordsTest, AFolderWithoutAWriteLogHasNoExportsAndOneThatCannotBeReadStopsTheReader)
{
    const std::string folder = newFolder();
    EXPECT_TRUE(exportedCertificatesIn(folder).empty());
    Poco::File(writeLogPath(folder)).createDirectories();
    EXPECT_THROW(exportedCertificatesIn(folder), Poco::ReadFileException);
    EXPECT_THROW(earlierCertificatesIn(folder, {}), Poco::ReadFileException);
}
