// The record of a key whose certificate the write could not record, through the configuration
// model as the window drives it: the certificate of an FDSK that went into a module which did not
// give its serial number goes only under a serial number the user enters (never the table's), one
// with a record of its own only on the user's word; the write log notes the export by the file's
// name. A key that went into several modules is held for each one until each is exported or
// discarded, and the box names them all.
#include "app/ConfigurationModel.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/FileSizeLimit.h"
#include "support/KivoModuleFixture.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>

#include <QSignalSpy>

#include <functional>
#include <memory>
#include <regex>
#include <string>

using namespace talvo;
using namespace talvo::test;

namespace {

const Bytes Fdsk{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
// What the table shows from the module read before; the module written is another one.
const Bytes TableSerial{0x00, 0xFA, 0x00, 0x00, 0x07, 0x77};
const Bytes Given{0x00, 0xFA, 0x00, 0x00, 0xA0, 0x02};
const QString HeldAction = "Reading the module replaces it in the table.";

std::string readFile(const std::string& path)
{
    Poco::FileInputStream in(path);
    std::string text;
    Poco::StreamCopier::copyToString(in, text);
    return text;
}

bool matches(const QString& text, const std::string& pattern)
{
    return std::regex_match(text.toStdString(), std::regex(pattern));
}

class FdskRecordTest : public KivoModuleFixture
{
protected:
    FdskRecordTest()
    {
        folder = Poco::Path(Poco::Path::temp()).pushDirectory(Poco::TemporaryFile::tempName()).toString();
        Poco::TemporaryFile::registerForDeletion(folder);
        readModule();
    }

    // A new module and a new run of the program, with an empty folder; the module read into the
    // table, whose serial number then shows another module's.
    void readModule()
    {
        if (Poco::File(folder).exists())
            Poco::File(folder).remove(true);
        Poco::File(folder + "/export").createDirectories();
        setUpModule(KivoProfile::Module5A0);
        model = std::make_unique<ConfigurationModel>();
        model->setIndividualAddress(Target);
        model->setAuthorize(true, KivoModule::AccessKey);
        model->readConfiguration(bus.port());
        model->setItemValue(row(SerialNumberItem), TableSerial);
    }

    int row(int id) const { return static_cast<int>(model->device().rowOfItem(id)); }

    void select(int id, const Bytes& value, bool write = true)
    {
        model->setItemValue(row(id), value);
        model->setWriteChecked(model->device().itemById(id).name, write);
    }

    // The module (a new one at the same address) does not tell its serial number (refuses the
    // read, or answers as given); the FDSK goes in alone on the user's Yes to the question that says
    // so.
    void writeFdskIntoModuleWithoutSerialNumber(
        const std::string& logFolder, const std::function<bool(Bytes&)>& serialNumberAnswers = {})
    {
        kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
        Faults faults;
        faults.tamperAnswer = serialNumberAnswers ? serialNumberAnswers : KivoModule::refusingSerialNumberReads();
        module.setFaults(faults);
        model->setWriteChecked("Serial Number", false);
        select(FdskItem, Fdsk);
        const std::size_t before = dialogs.dialogs().size();
        dialogs.answer(QMessageBox::Yes);
        ASSERT_TRUE(model->writeConfiguration(bus.port(), model->selectedItems(), logFolder));
        ASSERT_EQ(dialogs.dialogs().size(), before + 1);
        EXPECT_TRUE(dialogs.dialogs().back().text.contains("did not give its serial number"))
            << dialogs.dialogs().back().text.toStdString();
        ASSERT_EQ(kivo->fdsk(), Fdsk);
        module.setFaults({});
    }

    const RecordedDialog& dialog(std::size_t index) const { return dialogs.dialogs().at(index); }

    // One key into three modules without a log folder: the first given its serial number, the
    // second holding one already (the key alone, on the user's word), the third not giving its own.
    void holdKeyOfThreeModules()
    {
        select(SerialNumberItem, Given);
        select(FdskItem, Fdsk);
        ASSERT_TRUE(model->writeConfiguration(bus.port(), model->selectedItems(), {}));
        kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
        model->setWriteChecked("Serial Number", false);
        dialogs.answer(QMessageBox::Yes);
        ASSERT_TRUE(model->writeConfiguration(bus.port(), model->selectedItems(), {}));
        writeFdskIntoModuleWithoutSerialNumber({});
    }

    // The held FDSK's export from the box, under the serial number entered where the module did not
    // give its own, into the file.
    void exportHeld(const std::string& entered, const std::string& file)
    {
        dialogs.answer(QMessageBox::Save);
        if (!entered.empty())
            dialogs.answerEntry(QString::fromStdString(entered));
        dialogs.answerFileName(QString::fromStdString(file));
        EXPECT_TRUE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
    }

    QModelIndex cell(int id, int column) const { return model->index(row(id), column); }

    std::string folder;
    // The table of the run under way.
    std::unique_ptr<ConfigurationModel> model;
    RecordingDialogs dialogs;
};

const std::string EntryLabel = "The FDSK went into the module at 1.1.5, which did not give its serial number.\n"
                               "Serial number of that module, for its certificate (six bytes in hex, such as "
                               "00-FA-01-02-03-04):";

// The box's Export asks for the module's serial number (the table's is another module's): a text
// that is none is told and asked again, and the certificate is saved under the number given, with
// its own name proposed; the write log notes the export by the file's name, never the key; the key
// is let go.
TEST_F(FdskRecordTest, TheCertificateOfAModuleWithoutSerialNumberGoesUnderTheNumberTheUserEnters)
{
    model->setLogFolder(folder);
    writeFdskIntoModuleWithoutSerialNumber(folder);
    const std::size_t start = dialogs.dialogs().size();
    const std::string file = folder + "/export/module.svg";

    dialogs.answer(QMessageBox::Save);
    dialogs.answerEntry("00-FA-01");
    dialogs.answerEntry("00 fa 00 00 a0 02");
    dialogs.answerFileName(QString::fromStdString(file));
    EXPECT_TRUE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));

    ASSERT_EQ(dialogs.dialogs().size(), start + 5);
    EXPECT_EQ(dialog(start).text.toStdString(), "The FDSK in the table went into the module at 1.1.5 (serial number "
                                                "not known), and its certificate was not recorded: no certificate of "
                                                "that module with this key is on record.");
    EXPECT_EQ(dialog(start + 1).kind, "entry");
    EXPECT_EQ(dialog(start + 1).text.toStdString(), EntryLabel);
    EXPECT_EQ(dialog(start + 2).kind, "warning");
    EXPECT_EQ(dialog(start + 2).text.toStdString(), "\"00-FA-01\" is not a serial number: give the six bytes of the "
                                                    "module's serial number in hex, such as 00-FA-01-02-03-04.");
    EXPECT_EQ(dialog(start + 3).informativeText, "00-FA-01") << "the entry starts from what was typed";
    EXPECT_EQ(dialog(start + 4).kind, "save");
    EXPECT_TRUE(matches(dialog(start + 4).text, "00-FA-00-00-A0-02_\\d{8}-\\d{6}\\.svg"))
        << dialog(start + 4).text.toStdString();
    EXPECT_EQ(readFile(file), deriveCertificate(Given, Fdsk).svg);
    const std::string log = readFile(folder + "/logfile.txt");
    EXPECT_NE(log.find(": FDSK certificate exported to " + file
                  + ": the FDSK that went into the module at 1.1.5 (serial number 00-FA-00-00-A0-02, as the user "
                    "gave it) is on record there.\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("10 21 32"), std::string::npos) << log;

    EXPECT_TRUE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
    EXPECT_EQ(dialogs.dialogs().size(), start + 5);
}

// A number the user gives that has a record (a certificate file of it in the log folder, a write of
// this run) asks before the certificate goes under it, naming the record: No goes back to the
// entry, a cancelled entry keeps the key held; Yes saves it.
TEST_F(FdskRecordTest, AGivenSerialNumberWithARecordIsTakenOnlyOnTheUsersWord)
{
    struct Case
    {
        const char* name;
        std::function<void()> record;
        std::string line;
    };
    const Case cases[] = {
        {"a certificate file in the log folder",
            [this] {
                Poco::File(folder + "/images").createDirectories();
                Poco::FileOutputStream(folder + "/images/00-FA-00-00-A0-02_20240102-030405.svg") << "certificate";
            },
            "2024-01-02 03:04:05, certificate file 00-FA-00-00-A0-02_20240102-030405.svg in the log folder: a "
            "certificate of serial number 00-FA-00-00-A0-02."},
        {"a write of this run",
            [this] {
                select(SerialNumberItem, Given);
                select(FdskItem, Bytes(16, 0x3C));
                ASSERT_TRUE(model->writeConfiguration(bus.port(), model->selectedItems(), folder));
            },
            "the module at 1.1.5 that held serial number 00-FA-01-02-03-04 before: serial number 00-FA-00-00-A0-02 "
            "and an FDSK written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readModule();
        model->setLogFolder(folder);
        c.record();
        writeFdskIntoModuleWithoutSerialNumber(folder);
        const std::size_t start = dialogs.dialogs().size();

        dialogs.answer(QMessageBox::Save);
        dialogs.answerEntry("00FA0000A002");
        dialogs.answer(QMessageBox::No);
        EXPECT_FALSE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
        ASSERT_EQ(dialogs.dialogs().size(), start + 4);
        EXPECT_EQ(dialog(start + 1).kind, "entry");
        const RecordedDialog& asked = dialog(start + 2);
        EXPECT_EQ(asked.kind, "ask");
        EXPECT_TRUE(matches(asked.text,
            "Serial number 00-FA-00-00-A0-02, which you gave for the module at 1\\.1\\.5, is on record:\n(\\d{4}-\\d\\d-"
            "\\d\\d \\d\\d:\\d\\d:\\d\\d, )?"
                + std::regex_replace(c.line, std::regex("[.()]"), "\\$&")
                + "\nEither that module is the one written before, whose earlier certificate no longer says what it "
                  "holds, or two modules share serial number 00-FA-00-00-A0-02; the program cannot tell which\\."))
            << asked.text.toStdString();
        EXPECT_EQ(asked.informativeText.toStdString(),
            "Export the certificate of this FDSK under serial number 00-FA-00-00-A0-02 all the same?");
        EXPECT_EQ(dialog(start + 3).kind, "entry");
        EXPECT_EQ(dialog(start + 3).informativeText, "00FA0000A002");

        dialogs.answer(QMessageBox::Save);
        dialogs.answerEntry("00FA0000A002");
        dialogs.answer(QMessageBox::Yes);
        dialogs.answerFileName(QString::fromStdString(folder + "/export/module.svg"));
        EXPECT_TRUE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
        EXPECT_EQ(readFile(folder + "/export/module.svg"), deriveCertificate(Given, Fdsk).svg);
    }
}

// One key into three modules without a log folder: the first given its serial number, the second
// holding one already (the key alone, on the user's word), the third not giving its own. The box
// names all three; Export saves each in turn under its own serial number, and a cancel at the third
// one's entry keeps only that one held.
TEST_F(FdskRecordTest, EachModuleThatTookTheKeyIsHeldUntilItsCertificateIsExported)
{
    holdKeyOfThreeModules();
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_TRUE(dialog(1).text.startsWith("The FDSK in the table went into a module before, and this module did not "
                                          "give its serial number:"))
        << dialog(1).text.toStdString();

    dialogs.answer(QMessageBox::Save);
    dialogs.answerFileName(QString::fromStdString(folder + "/export/a.svg"));
    dialogs.answerFileName(QString::fromStdString(folder + "/export/b.svg"));
    EXPECT_FALSE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
    ASSERT_EQ(dialogs.dialogs().size(), 6u);
    const std::string time = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d";
    EXPECT_TRUE(matches(dialog(2).text,
        "The FDSK in the table went into 3 modules, and their certificates were not recorded: no certificate of these "
        "modules with this key is on record\\.\n"
            + time + ": it went into the module at 1\\.1\\.5 \\(serial number 00-FA-00-00-A0-02\\)\\.\n" + time
            + ": it went into the module at 1\\.1\\.5 \\(serial number 00-FA-01-02-03-04\\)\\.\n" + time
            + ": it went into the module at 1\\.1\\.5 \\(serial number not known\\)\\."))
        << dialog(2).text.toStdString();
    EXPECT_EQ(dialog(2).informativeText.toStdString(),
        HeldAction.toStdString() + " Export their certificates first, or discard them?");
    EXPECT_TRUE(matches(dialog(3).text, "00-FA-00-00-A0-02_\\d{8}-\\d{6}\\.svg")) << dialog(3).text.toStdString();
    EXPECT_TRUE(matches(dialog(4).text, "00-FA-01-02-03-04_\\d{8}-\\d{6}\\.svg")) << dialog(4).text.toStdString();
    EXPECT_EQ(dialog(5).kind, "entry");
    EXPECT_EQ(readFile(folder + "/export/a.svg"), deriveCertificate(Given, Fdsk).svg);
    EXPECT_EQ(readFile(folder + "/export/b.svg"), deriveCertificate(KivoModule::SerialNumber, Fdsk).svg);

    dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
    ASSERT_EQ(dialogs.dialogs().size(), 7u);
    EXPECT_EQ(dialog(6).text.toStdString(), "The FDSK in the table went into the module at 1.1.5 (serial number not "
                                            "known), and its certificate was not recorded: no certificate of that "
                                            "module with this key is on record.");
}

// Discarding the key of several modules notes each module in the write log, one line each.
TEST_F(FdskRecordTest, DiscardingTheKeyOfSeveralModulesNotesEachInTheWriteLog)
{
    holdKeyOfThreeModules();
    model->setLogFolder(folder);
    dialogs.answer(QMessageBox::Discard);
    EXPECT_TRUE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
    const std::string log = readFile(folder + "/logfile.txt");
    const std::string time = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d";
    const std::string line = ": FDSK discarded from the table: it went into the module at 1\\.1\\.5 \\(serial number ";
    const std::string unrecorded = "\\), and its certificate was not recorded\\.\n";
    EXPECT_TRUE(std::regex_match(log,
        std::regex(time + line + "00-FA-00-00-A0-02" + unrecorded + time + line + "00-FA-01-02-03-04" + unrecorded
            + time + line + "not known" + unrecorded)))
        << log;
    EXPECT_TRUE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
}

// A certificate exported for a held key is on record for every later write after a restart with
// the same log folder, as the folder's own certificate files are: the write log's line of the export
// is read back, and an FDSK going into a module that holds its serial number is asked for, the
// question naming the export. So for a key whose module did not tell its serial number (the user
// gave it) and for one written with no log folder chosen (the folder chosen before the export).
TEST_F(FdskRecordTest, AnExportedCertificateIsOnRecordForTheWritesAfterARestart)
{
    const std::string file = folder + "/export/module.svg";
    struct Case
    {
        const char* name;
        std::function<void()> exportHeldKey;
    };
    const Case cases[] = {
        {"the serial number given by the user",
            [&] {
                model->setLogFolder(folder);
                writeFdskIntoModuleWithoutSerialNumber(folder);
                exportHeld("00-FA-01-02-03-04", file);
            }},
        {"written with no log folder chosen",
            [&] {
                select(FdskItem, Fdsk);
                ASSERT_TRUE(model->writeConfiguration(bus.port(), model->selectedItems(), {}));
                model->setLogFolder(folder);
                exportHeld({}, file);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readModule();
        c.exportHeldKey();
        ASSERT_EQ(readFile(file), deriveCertificate(KivoModule::SerialNumber, Fdsk).svg);

        // A new run on the same log folder: another key, alone, into a module holding that serial number.
        module.setFaults({});
        kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
        model = std::make_unique<ConfigurationModel>();
        model->setIndividualAddress(Target);
        model->setAuthorize(true, KivoModule::AccessKey);
        model->readConfiguration(bus.port());
        select(FdskItem, Bytes(16, 0x3C));
        const std::size_t start = dialogs.dialogs().size();
        dialogs.answer(QMessageBox::No);
        EXPECT_FALSE(model->writeConfiguration(bus.port(), model->selectedItems(), folder));
        ASSERT_EQ(dialogs.dialogs().size(), start + 1);
        EXPECT_TRUE(matches(dialog(start).text,
            "Serial number 00-FA-01-02-03-04, which this module holds, is on record:\n\\d{4}-\\d\\d-\\d\\d "
            "\\d\\d:\\d\\d:\\d\\d, certificate exported to "
                + std::regex_replace(file, std::regex("[.]"), "\\$&")
                + " \\(noted in the write log\\): a certificate of serial number 00-FA-01-02-03-04\\.\n[\\s\\S]*"))
            << dialog(start).text.toStdString();
        EXPECT_EQ(kivo->fdsk(), Bytes(16, 0x5A));
    }
}

// An export that cannot be written whole (the disk full) leaves a file the user chose to replace as
// it was and nothing under a new name, keeps the key held, and is noted in the write log as a
// successful one is.
TEST_F(FdskRecordTest, AnExportThatFailsKeepsTheKeyHeldAndTheEarlierFileWhole)
{
    for (const bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
        readModule();
        model->setLogFolder(folder);
        writeFdskIntoModuleWithoutSerialNumber(folder);
        const std::string file = folder + "/export/module.svg";
        const std::string earlier = "<svg>the certificate of another module</svg>";
        if (replacing)
            Poco::FileOutputStream(file) << earlier;
        const std::size_t start = dialogs.dialogs().size();
        {
            // Room for the write log's lines, not for the certificate.
            const std::size_t limit = FileSizeLimit::sizeOf(folder + "/logfile.txt") + 2048;
            ASSERT_GT(deriveCertificate(Given, Fdsk).svg.size(), limit);
            const FileSizeLimit full(limit);
            dialogs.answer(QMessageBox::Save);
            dialogs.answerEntry("00-FA-00-00-A0-02");
            dialogs.answerFileName(QString::fromStdString(file));
            EXPECT_FALSE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
        }
        ASSERT_EQ(dialogs.dialogs().size(), start + 4);
        EXPECT_EQ(dialog(start + 3).kind, "critical");
        EXPECT_TRUE(dialog(start + 3).text.contains("File too large")) << dialog(start + 3).text.toStdString();
        std::vector<std::string> files;
        Poco::File(folder + "/export").list(files);
        EXPECT_EQ(files, replacing ? std::vector<std::string>{"module.svg"} : std::vector<std::string>{});
        if (replacing)
            EXPECT_EQ(readFile(file), earlier);
        const std::string log = readFile(folder + "/logfile.txt");
        EXPECT_TRUE(std::regex_search(log,
            std::regex(": FDSK certificate of serial number 00-FA-00-00-A0-02 not exported \\(Cannot create file: "
                + std::regex_replace(file, std::regex("[.]"), "\\$&")
                + ": File too large\\): the FDSK that went into the module at 1\\.1\\.5 \\(serial number not "
                  "known\\) stays in the table\\.\n")))
            << log;

        // Still held: asked again, and exported this time.
        exportHeld("00-FA-00-00-A0-02", file);
        EXPECT_EQ(readFile(file), deriveCertificate(Given, Fdsk).svg);
    }
}

// A module that answers the read of its serial number with bytes that are none: the table says what
// came back, the FDSK goes in alone only on the user's word, and the certificate row offers Export
// (the table's serial number makes none), which asks for the module's serial number.
TEST_F(FdskRecordTest, TheTableExportsTheKeyOfAModuleWhoseSerialNumberAnswerIsNone)
{
    const auto answersThreeBytes = KivoModule::answeringSerialNumberReadsWith({0x00, 0xFA, 0x01});
    Faults faults;
    faults.tamperAnswer = answersThreeBytes;
    module.setFaults(faults);
    model->readConfiguration(bus.port());
    const ConfigurationItem& serialNumber = model->device().itemById(SerialNumberItem);
    EXPECT_TRUE(serialNumber.hasError);
    EXPECT_EQ(model->data(cell(SerialNumberItem, ConfigurationModel::ValueColumn)).toString().toStdString(),
        "Not a serial number: the module answered with 3 bytes (00 FA 01); a serial number has 6 bytes");
    EXPECT_FALSE(model->data(cell(CertificateItem, ConfigurationModel::CommandColumn)).isValid());

    ASSERT_NO_FATAL_FAILURE(writeFdskIntoModuleWithoutSerialNumber({}, answersThreeBytes));
    EXPECT_TRUE(dialogs.dialogs().back().informativeText.contains("(Not a serial number: the module answered with 3 "
                                                                   "bytes (00 FA 01); a serial number has 6 bytes)"))
        << dialogs.dialogs().back().informativeText.toStdString();
    EXPECT_EQ(model->recordingFailure(),
        "Certificate not recorded: the serial number of this module is not known.\nThe written FDSK stays in the "
        "table: export its certificate from the table, which asks for the serial number of this module.");
    EXPECT_TRUE(model->certificate().isEmpty());
    EXPECT_EQ(model->data(cell(CertificateItem, ConfigurationModel::CommandColumn)).toString(), "Export");

    const std::size_t start = dialogs.dialogs().size();
    dialogs.answerEntry("00-FA-00-00-A0-02");
    dialogs.answerFileName(QString::fromStdString(folder + "/export/module.svg"));
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->executeCommand(nullptr, cell(CertificateItem, ConfigurationModel::CommandColumn));
    ASSERT_EQ(dialogs.dialogs().size(), start + 2);
    EXPECT_EQ(dialog(start).kind, "entry");
    EXPECT_EQ(readFile(folder + "/export/module.svg"), deriveCertificate(Given, Fdsk).svg);
    EXPECT_TRUE(model->askToDropUnrecordedFdsk(nullptr, HeldAction));
    // The button goes from the view too.
    EXPECT_FALSE(model->data(cell(CertificateItem, ConfigurationModel::CommandColumn)).isValid());
    ASSERT_FALSE(changed.isEmpty());
    const QModelIndex last = changed.back().at(1).toModelIndex();
    EXPECT_EQ(last.row(), row(CertificateItem));
    EXPECT_EQ(last.column(), ConfigurationModel::CommandColumn);
}

}  // namespace
