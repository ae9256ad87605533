// The record of a key whose certificate the write could not record, through the configuration
// model as the window drives it: the certificate of an FDSK that went into a module which did not
// give its serial number goes only under a serial number the user enters (never the table's), one
// with a record of its own only on the user's word; the write log notes the export by the file's
// name. A key that went into several modules is held for each one until each is exported or
// discarded, and the box names them all.
#include "app/ConfigurationModel.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/KivoModuleFixture.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>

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

    // The module (a new one at the same address) refuses to tell its serial number; the FDSK goes
    // in alone on the user's Yes to the question that says so.
    void writeFdskIntoModuleWithoutSerialNumber(const std::string& logFolder)
    {
        kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
        Faults faults;
        faults.tamperAnswer = KivoModule::refusingSerialNumberReads();
        module.setFaults(faults);
        select(SerialNumberItem, TableSerial, false);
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
                                                "not known), and its certificate was not recorded: the key is on "
                                                "record nowhere else.");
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
    select(SerialNumberItem, Given);
    select(FdskItem, Fdsk);
    ASSERT_TRUE(model->writeConfiguration(bus.port(), model->selectedItems(), {}));
    kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
    model->setWriteChecked("Serial Number", false);
    dialogs.answer(QMessageBox::Yes);
    ASSERT_TRUE(model->writeConfiguration(bus.port(), model->selectedItems(), {}));
    writeFdskIntoModuleWithoutSerialNumber({});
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
        "The FDSK in the table went into 3 modules, and their certificates were not recorded: the key is on record "
        "nowhere else\\.\n"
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
                                            "known), and its certificate was not recorded: the key is on record "
                                            "nowhere else.");
}

}  // namespace
