#include "app/ConfigurationModel.h"
#include "app/device/ProcedureExceptions.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/FileSizeLimit.h"
#include "support/KivoModuleFixture.h"
#include "support/LogCapture.h"
#include "support/SecretSpellings.h"
#include "support/SmallDisk.h"

#include "knxqr/FdskCode.h"
#include "services/KeyWrite.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "utility/LoggerFormatter.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace talvo;
using namespace talvo::test;

namespace {

const Bytes NewSerial{0x00, 0xFA, 0x01, 0x02, 0x03, 0x05};
const Bytes NewData{0x0A, 0x0B, 0x0C, 0x0D};
const Bytes Fdsk{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
const Bytes NewOemKey(16, 0x3C);
constexpr unsigned int NewAccessKey = 0x55667788;

std::string readFile(const std::string& path)
{
    Poco::FileInputStream in(path);
    std::string text;
    Poco::StreamCopier::copyToString(in, text);
    return text;
}

unsigned int modeOf(const std::string& path)
{
    struct stat status{};
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

// The log with the time of each block replaced, so that blocks compare as text.
std::string logWithoutTimes(const std::string& folder)
{
    return std::regex_replace(readFile(folder + "/logfile.txt"),
        std::regex("Current time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"), "Current time: T");
}

// Ticks the item with the id for writing with the value.
void selectIn(ConfigurationModel& model, int id, const Bytes& value)
{
    model.setItemValue(static_cast<int>(model.device().rowOfItem(id)), value);
    model.setWriteChecked(model.device().itemById(id).name, true);
}

const std::string Double(65, '=');
const std::string Single(65, '-');

class ConfigurationWriteTest : public KivoModuleFixture
{
protected:
    ConfigurationWriteTest()
    {
        folder = Poco::Path(Poco::Path::temp()).pushDirectory(Poco::TemporaryFile::tempName()).toString();
        Poco::TemporaryFile::registerForDeletion(folder);
    }

    int row(const std::string& name) const
    {
        const auto& items = model.device().getItems();
        for (std::size_t r = 0; r < items.size(); ++r)
            if (items[r].name == name)
                return static_cast<int>(r);
        ADD_FAILURE() << "no row " << name;
        return 0;
    }

    // A 5A0 module, read into the table; with authorize through the access key.
    void readModule5A0(bool authorize)
    {
        setUpModule(KivoProfile::Module5A0);
        model.setIndividualAddress(Target);
        if (authorize)
            model.setAuthorize(true, KivoModule::AccessKey);
        model.readConfiguration(bus.port());
    }

    // The display text of the write of the selection, which must fail.
    std::string failedWrite()
    {
        try {
            model.writeConfiguration(bus.port(), model.selectedItems(), folder);
        } catch (const Poco::Exception& e) {
            return e.displayText();
        }
        ADD_FAILURE() << "write succeeded";
        return {};
    }
    void select(const std::string& name, const Bytes& value)
    {
        model.setItemValue(row(name), value);
        model.setWriteChecked(name, true);
    }

    std::string folder;
    ConfigurationModel model;
    // Boxes are recorded and answered, never shown.
    RecordingDialogs dialogs;
};

}  // namespace

TEST_F(ConfigurationWriteTest, Module5A0HoldsWhatTheLogListsAndTheCertificateFileCarriesItsCode)
{
    setUpModule(KivoProfile::Module5A0);
    model.setIndividualAddress(Target);
    model.setAuthorize(true, KivoModule::AccessKey);
    model.setNewKey(true, NewAccessKey);
    model.readConfiguration(bus.port());
    select("Serial Number", NewSerial);
    select("Manufacturer Data", NewData);
    select("FDSK", Fdsk);
    select("FDSK write lock state", {0x01});
    model.setAutoIncrementChecked("Serial Number", true);

    model.writeConfiguration(bus.port(), model.selectedItems(), folder);

    EXPECT_EQ(kivo->deviceData(11), NewSerial);
    EXPECT_EQ(kivo->deviceData(19), NewData);
    EXPECT_EQ(kivo->fdsk(), Fdsk);
    EXPECT_TRUE(kivo->locked());
    EXPECT_EQ(module.getKey(1), NewAccessKey);

    EXPECT_EQ(logWithoutTimes(folder),
        Double + "\nCurrent time: T\n" + Single + "\nTry write following configuration:\n"
            "* Item: Manufacturer Data : Value: 0A 0B 0C 0D\n"
            "* Item: Serial Number : Value: 00 FA 01 02 03 05\n"
            "* Item: FDSK : Value: ********\n"
            "* Item: FDSK write lock state : Value: 01\n"
            "* Item: Authorize Key : Value: ********\n"
            + Single + "\nAdditional items:\n* Item: ETS certificate : Value: ********\n" + Single
            + "\nResult: OK\n" + Double + "\n\n");

    // The certificate of the written serial number; the table shows the next one.
    const std::string images = folder + "/images";
    std::vector<std::string> files;
    Poco::File(images).list(files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex("00-FA-01-02-03-05_\\d{8}-\\d{6}\\.svg"))) << files[0];
    EXPECT_EQ(modeOf(images), 0700u);
    EXPECT_EQ(modeOf(images + "/" + files[0]), 0600u);
    EXPECT_EQ(modeOf(folder + "/logfile.txt"), 0600u);
    EXPECT_EQ(model.device().itemAt(row("Serial Number")).value, (Bytes{0x00, 0xFA, 0x01, 0x02, 0x03, 0x06}));
    const Certificate written = deriveCertificate(NewSerial, Fdsk);
    EXPECT_EQ(readFile(images + "/" + files[0]), written.svg);

    // No secret in the log folder, in names or contents.
    const std::string secrets[] = {vormek::utility::bytesToHexString(Fdsk), written.text,
        vormek::knxqr::encode(NewSerial, Fdsk), "55667788", "55 66 77 88", "11223344"};
    const std::string log = readFile(folder + "/logfile.txt");
    for (const std::string& secret : secrets) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(files[0].find(secret), std::string::npos) << secret;
    }
}

// Read and write at the most detailed log level, then a read with a wrong key: no key, FDSK or
// FDSK code in any logger's lines (telegram dumps included) or in the exception's text.
TEST_F(ConfigurationWriteTest, NoKeyOrFdskInTheDebugLogOrInExceptionTexts)
{
    struct Case
    {
        const char* name;
        KivoProfile profile;
        unsigned short productionVersion;
    };
    const Bytes wrongOemKey(16, 0x6D);
    constexpr unsigned int WrongAccessKey = 0x5A5B5C5D;
    for (const Case& c : {Case{"5A0", KivoProfile::Module5A0, 0}, Case{"5B0.1", KivoProfile::Module5B01, 0x0800}}) {
        SCOPED_TRACE(c.name);
        const bool production = c.productionVersion >= 0x0800;
        setUpModule(c.profile, c.productionVersion);
        model.setIndividualAddress(Target);
        model.setAuthorize(!production, KivoModule::AccessKey);
        model.setAuthorizeKeyOemProd(KivoModule::OemKey);
        std::string failure;
        std::vector<std::string> lines;
        {
            LogCapture capture{LogCapture::EveryLogger{}};
            model.readConfiguration(bus.port());
            select("Serial Number", NewSerial);
            select("FDSK", Fdsk);
            if (production)
                model.setNewKeyOemProd(true, NewOemKey);
            else
                model.setNewKey(true, NewAccessKey);
            model.writeConfiguration(bus.port(), model.selectedItems(), folder);
            if (production)
                model.setAuthorizeKeyOemProd(wrongOemKey);
            else
                model.setAuthorize(true, WrongAccessKey);
            // The OEM key fails the read, the access key the write.
            try {
                model.readConfiguration(bus.port());
                select("FDSK", Fdsk);
                model.writeConfiguration(bus.port(), model.selectedItems(), folder);
                ADD_FAILURE() << "wrong key taken";
            } catch (const Poco::Exception& e) {
                failure = e.displayText();
            }
            lines = capture.texts();
        }
        EXPECT_FALSE(lines.empty());
        std::vector<std::string> secrets{vormek::knxqr::encode(NewSerial, Fdsk)};
        for (const Bytes& key : {Fdsk, KivoModule::OemKey, NewOemKey, wrongOemKey, keyBytes(KivoModule::AccessKey),
                 keyBytes(NewAccessKey), keyBytes(WrongAccessKey)})
            for (const std::string& spelling : secretSpellings(key))
                secrets.push_back(spelling);
        for (const std::string& secret : secrets) {
            EXPECT_EQ(failure.find(secret), std::string::npos) << secret << " in " << failure;
            for (const std::string& line : lines)
                EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
        }
    }
}

TEST_F(ConfigurationWriteTest, ProductionInterfaceWritesItemsFdskAndTheNewKey)
{
    setUpModule(KivoProfile::Module5B01, 0x0800);
    model.setIndividualAddress(Target);
    model.setAuthorizeKeyOemProd(KivoModule::OemKey);
    model.readConfiguration(bus.port());
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);
    model.setNewKeyOemProd(true, NewOemKey);

    model.writeConfiguration(bus.port(), model.selectedItems(), folder);

    EXPECT_EQ(kivo->deviceData(11), NewSerial);
    EXPECT_EQ(kivo->fdsk(), Fdsk);
    EXPECT_EQ(kivo->oemKey(), NewOemKey);
    // read: authorise, end; write: authorise, new key, and no end.
    EXPECT_EQ(kivo->authorizeCommands(), (std::vector<unsigned char>{2, 3, 2, 1}));
    const std::string log = logWithoutTimes(folder);
    EXPECT_NE(log.find("* Item: Authorize Key OEM Prod : Value: ********\n"), std::string::npos);
    EXPECT_EQ(log.find(vormek::utility::bytesToHexString(NewOemKey)), std::string::npos);
}

// A production-interface write that the module answers without its echo (another item number, or
// another command byte for the new production key): the module answered, so it may hold the value.
// The write stops there, told as "may have been written", and the table keeps the value; for the
// key, the box says that the module may hold the new one.
TEST_F(ConfigurationWriteTest, ProductionWritesAnsweredWithoutTheirEchoMayHaveBeenWritten)
{
    struct Case
    {
        const char* name;
        std::function<void(ConfigurationModel&)> select;
        std::function<bool()> moduleHolds;
        std::string stoppedAt;
    };
    const std::string unknown = "may have been written: Outcome unknown, the write may have reached the module: ";
    const std::string nothingBefore = "\nNothing was written before it.";
    const Case cases[] = {
        {"new production key", [](ConfigurationModel& m) { m.setNewKeyOemProd(true, NewOemKey); },
            [this] { return kivo->oemKey() == NewOemKey; },
            "Write stopped: \"Authorize Key OEM Prod\" may have been written: Key may have changed: the module may "
            "now hold the new production key or still the one before (Outcome unknown, the write may have reached "
            "the module: CMD_AUTHERIZE (cmd=1) answered with the echo 129 in place of 1)" + nothingBefore},
        {"serial number",
            [](ConfigurationModel& m) { selectIn(m, SerialNumberItem, NewSerial); },
            [this] { return kivo->deviceData(11) == NewSerial; },
            "Write stopped: \"Serial Number\" " + unknown
                + "CMD_INDIVIDUALIZE (prod item=2) answered with the item number 3 in place of 2" + nothingBefore},
        {"FDSK",
            // The module's serial number comes with a wrong echo too: the FDSK goes in on the user's word.
            [this](ConfigurationModel& m) {
                selectIn(m, FdskItem, Fdsk);
                dialogs.answer(QMessageBox::Yes);
            },
            [this] { return kivo->fdsk() == Fdsk; },
            "Write stopped: \"FDSK\" " + unknown
                + "CMD_INDIVIDUALIZE (prod item=1) answered with the item number 2 in place of 1" + nothingBefore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpModule(KivoProfile::Module5B01, 0x0800);
        // A model of its own: nothing of the case before is asked about.
        ConfigurationModel production;
        production.setIndividualAddress(Target);
        production.setAuthorizeKeyOemProd(KivoModule::OemKey);
        production.readConfiguration(bus.port());
        c.select(production);
        const ConfigurationModel::Selection selection = production.selectedItems();
        const std::vector<ConfigurationItem> before = production.device().getItems();
        kivo->setWrongEcho(true);
        try {
            production.writeConfiguration(bus.port(), selection, folder);
            ADD_FAILURE() << "write succeeded";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.displayText(), c.stoppedAt);
        }
        EXPECT_TRUE(c.moduleHolds());
        for (std::size_t r = 0; r < before.size(); ++r)
            EXPECT_EQ(production.device().itemAt(r).value, before[r].value) << before[r].name;
    }
}

// The module did not answer the serial number read before the write and ended the idle connection
// on which the write was authorised (with the access key, or through the production interface):
// the write goes no further, and says what happened. Nothing is written into the module, which a
// new connection would not let in without authorising again, and an FDSK going in alone asks
// nothing about a module that is gone.
TEST_F(ConfigurationWriteTest, AWriteGoesNoFurtherOnceTheConnectionItAuthorisedHasEnded)
{
    struct Case
    {
        const char* name;
        KivoProfile profile;
        unsigned short productionVersion;
        int item;
        const char* itemName;
    };
    for (const Case& c : {Case{"access key", KivoProfile::Module5A0, 0, SerialNumberItem, "Serial Number"},
             Case{"production interface", KivoProfile::Module5B01, 0x0800, SerialNumberItem, "Serial Number"},
             Case{"an FDSK alone", KivoProfile::Module5A0, 0, FdskItem, "FDSK"}}) {
        SCOPED_TRACE(c.name);
        setUpModule(c.profile, c.productionVersion);
        module.setFaults({});
        ConfigurationModel authorised;
        authorised.setIndividualAddress(Target);
        authorised.setAuthorize(c.productionVersion == 0, KivoModule::AccessKey);
        authorised.setAuthorizeKeyOemProd(KivoModule::OemKey);
        authorised.readConfiguration(bus.port());
        selectIn(authorised, c.item, c.item == FdskItem ? Fdsk : NewSerial);
        loseNextSerialNumberAnswer();
        module.clearJournal();
        const std::size_t asked = dialogs.dialogs().size();
        try {
            authorised.writeConfiguration(bus.port(), authorised.selectedItems(), "");
            ADD_FAILURE() << "write succeeded";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.displayText(),
                "Write stopped: \"" + std::string(c.itemName)
                    + "\" not written: Connection to the module ended: the module did not answer the serial number "
                      "read (No response from device), and the connection on which the write was authorised has "
                      "ended; write again to authorise anew.\nNothing was written before it.");
        }
        EXPECT_EQ(dialogs.dialogs().size(), asked);
        EXPECT_EQ(kivo->deviceData(11), KivoModule::SerialNumber);
        EXPECT_EQ(kivo->fdsk(), Bytes(16, 0x5A));
        EXPECT_EQ(received(apci::PropertyWrite), 0u);
    }
}

TEST_F(ConfigurationWriteTest, FailuresAreLoggedWithTheirTextAndRaised)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::string text;
    };
    const std::string nothingBefore = "\nNothing was written before it.";
    const Case cases[] = {
        {"FDSK return code", [this] { kivo->setFdskReturnCode(1); },
            "Write stopped: \"FDSK\" not written: Exception: Write FDSK failed (return code 1)" + nothingBefore},
        {"lock without FDSK", [this] { model.setItemValue(row("FDSK"), {}); },
            "Write stopped: \"FDSK write lock state\" not written: Exception: FDSK is unknown" + nothingBefore},
        {"wrong access key", [this] { model.setAuthorize(true, 0x01010101); },
            "Exception: Maybe wrong access key. Access level 1 (device manufacturer) is needed. (got: 15)"},
    };
    setUpModule(KivoProfile::Module5A0);
    model.setIndividualAddress(Target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Poco::File(folder).exists())
            Poco::File(folder).remove(true);
        kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
        model.setAuthorize(true, KivoModule::AccessKey);
        model.readConfiguration(bus.port());
        select("FDSK", Fdsk);
        select("FDSK write lock state", {0x01});
        c.arrange();
        EXPECT_EQ(failedWrite(), c.text);
        const std::string log = logWithoutTimes(folder);
        EXPECT_NE(log.find("\nResult: Failed\n" + c.text + "\n" + Single + "\n\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Additional items:"), std::string::npos);
    }
}

TEST_F(ConfigurationWriteTest, AFailedWriteNamesTheItemAndTheItemsWrittenBeforeIt)
{
    model.setNewKey(true, NewAccessKey);
    readModule5A0(true);
    select("Manufacturer Data", NewData);
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);
    kivo->setFdskReturnCode(1);
    try {
        model.writeConfiguration(bus.port(), model.selectedItems(), "");
        ADD_FAILURE() << "write succeeded";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.displayText(),
            "Write stopped: \"FDSK\" not written: Exception: Write FDSK failed (return code 1)\n"
            "Written before it: \"Manufacturer Data\", \"Serial Number\"");
    }
    EXPECT_EQ(kivo->deviceData(19), NewData);
    EXPECT_EQ(model.device().itemAt(row("Serial Number")).deviceValue, NewSerial);
    EXPECT_EQ(module.getKey(1), KivoModule::AccessKey);
}

TEST_F(ConfigurationWriteTest, LogFolderThatCannotBeMadeStopsTheWriteBeforeSending)
{
    setUpModule(KivoProfile::Module5A0);
    model.setIndividualAddress(Target);
    model.readConfiguration(bus.port());
    select("Manufacturer Data", NewData);
    Poco::File(folder).createFile();
    module.clearJournal();

    EXPECT_THROW(model.writeConfiguration(bus.port(), model.selectedItems(), folder + "/log"), Poco::FileException);
    EXPECT_TRUE(module.getJournal().empty());
    EXPECT_EQ(kivo->deviceData(19), KivoModule::ManufacturerData);
}

// An FDSK cannot be read back from the module: when its certificate file cannot be stored, the
// table keeps the written FDSK and serial number (no increment, no generation) for the user to
// export, and says so. A write without the FDSK (the serial number into the same module once more,
// on the user's word) runs its options as ever.
TEST_F(ConfigurationWriteTest, AWrittenFdskWhoseCertificateIsNotStoredStaysInTheTable)
{
    readModule5A0(true);
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);
    model.setAutoIncrementChecked("Serial Number", true);
    model.setAutoGenerateChecked("FDSK", true);

    // A disk that takes the log's lines but not the certificate's file.
    const std::size_t certificateSize = deriveCertificate(NewSerial, Fdsk).svg.size();
    {
        const FileSizeLimit limit(certificateSize - 1);
        model.writeConfiguration(bus.port(), model.selectedItems(), folder);
    }
    ASSERT_LT(FileSizeLimit::sizeOf(folder + "/logfile.txt"), certificateSize - 1);
    EXPECT_EQ(kivo->deviceData(11), NewSerial);
    EXPECT_EQ(kivo->fdsk(), Fdsk);
    EXPECT_EQ(model.device().itemAt(row("Serial Number")).value, NewSerial);
    EXPECT_EQ(model.device().itemAt(row("FDSK")).value, Fdsk);
    EXPECT_EQ(model.certificate().svg, deriveCertificate(NewSerial, Fdsk).svg);
    const std::string kept = "The written FDSK stays in the table, and Increment and Generate did not run: export "
                             "the certificate of serial number 00-FA-01-02-03-05 from the table once the log "
                             "folder is mended.";
    EXPECT_EQ(model.recordingFailure().rfind("Certificate file not written: ", 0), 0u) << model.recordingFailure();
    EXPECT_NE(model.recordingFailure().find("File too large.\n" + kept), std::string::npos) << model.recordingFailure();
    const std::string log = logWithoutTimes(folder);
    EXPECT_NE(log.find(Single + "\nCertificate file not written: "), std::string::npos) << log;
    EXPECT_NE(log.find("\n" + kept + "\nResult: OK\n"), std::string::npos) << log;

    model.setWriteChecked("FDSK", false);
    dialogs.answer(QMessageBox::Yes);
    model.writeConfiguration(bus.port(), model.selectedItems(), folder);
    EXPECT_EQ(model.device().itemAt(row("Serial Number")).value, (Bytes{0x00, 0xFA, 0x01, 0x02, 0x03, 0x06}));
    EXPECT_EQ(model.device().itemAt(row("FDSK")).value, Fdsk);
    EXPECT_EQ(model.recordingFailure().find(kept), std::string::npos) << model.recordingFailure();
}

// A write that stops once the FDSK went into the module, or may have (its answer lost, a write not
// waited for, an answer of success without its echo), records the certificate of the serial number
// and FDSK the module holds as a complete write does: its file in "images" (named, and captioned, as
// one that may have been written where the outcome is not known), and "Additional items:" before
// "Result: Failed" in the log. An FDSK the module refused (0xF3) leaves no certificate, and the log
// says that the module keeps its earlier FDSK. The table keeps what was written, and says so for
// the box. Each case writes the same values into a module fresh from the box: from the second on,
// the write asks first, and the log notes the user's word.
TEST_F(ConfigurationWriteTest, AWriteStoppedAfterTheFdskRecordsTheCertificateOfWhatTheModuleHolds)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::string stoppedAt;
        // The end of the certificate file's name; nullptr: no certificate.
        const char* certificate;
        std::string kept;
    };
    const std::string both = "Increment and Generate did not run: the table still holds the serial number "
                             "00-FA-01-02-03-05 and the FDSK ";
    const Case cases[] = {
        {"answer to the new key lost", [this] { loseAnswers(apci::KeyResponse); },
            "Write stopped: \"Authorize Key\" may have been written: Key may have changed: ", "",
            both + "written into this module."},
        {"new key refused", [this] { module.setKeysFixed(true); },
            "Write stopped: \"Authorize Key\" not written: Key not changed: ", "", both + "written into this module."},
        {"interface lost after the FDSK",
            [this] {
                model.setProcedureRunner([this](const TargetDevice::KnxPortPtr&, const ConfigurationModel::Procedure& p) {
                    p([this](std::size_t done, std::size_t) {
                        if (done == 2)
                            bus.port()->close();
                    });
                });
            },
            "Write stopped: \"Authorize Key\" ", "", both + "written into this module."},
        // The FDSK write is the only function property command of this write.
        {"answer to the FDSK lost", [this] { loseAnswers(apci::FunctionPropertyExtStateResponse); },
            "Write stopped: \"FDSK\" may have been written: Outcome unknown", "_may-have-been-written",
            both + "that may have been written into this module."},
        {"FDSK answered without its echo", [this] { kivo->setWrongEcho(true); },
            "Write stopped: \"FDSK\" may have been written: Outcome unknown, the write may have reached the module: "
            "Write FDSK answered return code 0 with the echo 130 in place of 2",
            "_may-have-been-written", both + "that may have been written into this module."},
        {"write not waited for",
            [this] {
                model.setProcedureRunner([](const TargetDevice::KnxPortPtr&, const ConfigurationModel::Procedure& p) {
                    p({});
                    throw ProcedureGivenUpException("the port");
                });
            },
            "Connection to the interface lost: the port", "_may-have-been-written",
            both + "that may have been written into this module."},
        {"FDSK refused", [this] { kivo->setFdskReturnCode(0xF3); }, "Write stopped: \"FDSK\" not written: ", nullptr,
            "Increment and Generate did not run: the table still holds the serial number 00-FA-01-02-03-05 written "
            "into this module."},
    };
    model.setIndividualAddress(Target);
    model.setAuthorize(true, KivoModule::AccessKey);
    model.setNewKey(true, NewAccessKey);
    model.setAutoIncrementChecked("Serial Number", true);
    model.setAutoGenerateChecked("FDSK", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool first = &c == &cases[0];
        if (Poco::File(folder).exists())
            Poco::File(folder).remove(true);
        if (!bus.port()->isOpen())
            bus.port()->open();
        model.setProcedureRunner({});
        module.setFaults({});
        module.setKeysFixed(false);
        kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
        model.readConfiguration(bus.port());
        select("Serial Number", NewSerial);
        select("FDSK", Fdsk);
        c.arrange();
        const std::size_t asked = dialogs.dialogs().size();
        if (!first)
            dialogs.answer(QMessageBox::Yes);

        const std::string failure = failedWrite();

        EXPECT_EQ(failure.rfind(c.stoppedAt, 0), 0u) << failure;
        EXPECT_EQ(model.device().itemAt(row("Serial Number")).value, NewSerial);
        EXPECT_EQ(model.device().itemAt(row("FDSK")).value, Fdsk);
        EXPECT_EQ(model.recordingFailure(), "");
        EXPECT_EQ(model.keptValuesNote(), c.kept);
        EXPECT_EQ(kivo->deviceData(11), NewSerial);
        ASSERT_EQ(dialogs.dialogs().size(), asked + (first ? 0 : 1));
        std::vector<std::string> files;
        if (Poco::File(folder + "/images").exists())
            Poco::File(folder + "/images").list(files);
        // The user's word, noted after the attempt with the earlier writes; the rest as without it.
        const std::regex confirmed("\n" + Single + "\nConfirmed: The serial number 00-FA-01-02-03-05 and the FDSK in "
            "the table went into a module before:\n"
            "(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, the module at 1\\.1\\.5 [^\n]*\n)+"
            "Either this module is the one written before, whose earlier certificate no longer says what it holds "
            "once this FDSK goes in, or two modules share serial number 00-FA-01-02-03-05; the program cannot tell "
            "which\\.\n"
            "This module, at 1\\.1\\.5, holds serial number 00-FA-01-02-03-04\\.\n");
        std::string log = logWithoutTimes(folder);
        EXPECT_EQ(std::regex_search(log, confirmed), !first) << log;
        log = std::regex_replace(log, confirmed, "\n" + Single + "\n");
        const std::string result = "Result: Failed\n" + failure + "\n" + Single + "\n\n";
        const std::string attempt = "* Item: Authorize Key : Value: ********\n" + Single + "\n";
        if (!c.certificate) {
            EXPECT_TRUE(files.empty());
            EXPECT_EQ(kivo->fdsk(), Bytes(16, 0x5A));
            EXPECT_NE(log.find(attempt + "No certificate: no FDSK went into this module, which keeps its earlier "
                                         "FDSK.\n" + result),
                std::string::npos)
                << log;
            continue;
        }
        EXPECT_EQ(kivo->fdsk(), Fdsk);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(std::regex_match(
            files[0], std::regex(std::string("00-FA-01-02-03-05_\\d{8}-\\d{6}") + c.certificate + "\\.svg")))
            << files[0];
        const auto outcome = std::string(c.certificate).empty() ? CertificateOutcome::Written
                                                                : CertificateOutcome::MayHaveBeenWritten;
        EXPECT_TRUE(readFile(folder + "/images/" + files[0]) == deriveCertificate(NewSerial, Fdsk, outcome).svg);
        const std::string recorded = "Additional items:\n* Item: ETS certificate : Value: ********\n" + Single + "\n";
        EXPECT_NE(log.find(attempt + recorded + result), std::string::npos) << log;
    }
}

// A serial number or an FDSK that went into a module goes into no module again without the user's
// word, the one that holds it included: no answer of a module tells it apart from another (a second
// module may hold the same serial number, given elsewhere; an FDSK cannot be read back). The
// question names each earlier write (time, module, outcome) and what this module holds; No writes
// nothing and says why, Yes lets them into that module for this write only.
TEST_F(ConfigurationWriteTest, WhatWentIntoAModuleGoesIntoNoModuleAgainWithoutTheUsersWord)
{
    const std::string time = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d";
    const auto matches = [](const QString& text, const std::string& pattern) {
        return std::regex_match(text.toStdString(), std::regex(pattern));
    };
    readModule5A0(true);
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);
    EXPECT_TRUE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    ASSERT_TRUE(dialogs.dialogs().empty());

    // A second module that holds that serial number already: asked, No.
    SimulatedModule other(Target);
    const KivoModule otherKivo(other, KivoProfile::Module5A0);
    other.setProperty(0, 11, NewSerial, 0);
    bus.detach(module);
    bus.attach(other);
    dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    const std::string headline = "The serial number 00-FA-01-02-03-05 and the FDSK in the table went into a module "
                                 "before:\n";
    const std::string first = time + ", the module at 1\\.1\\.5 that held serial number 00-FA-01-02-03-04 before: "
                                     "the serial number and the FDSK written\\.";
    const std::string either = "\nEither this module is the one written before, whose earlier certificate no longer "
                               "says what it holds once this FDSK goes in, or two modules share serial number "
                               "00-FA-01-02-03-05; the program cannot tell which\\.";
    EXPECT_EQ(dialogs.dialogs()[0].kind, "ask");
    EXPECT_TRUE(matches(dialogs.dialogs()[0].text, headline + first + either))
        << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(dialogs.dialogs()[0].informativeText.toStdString(),
        "This module, at 1.1.5, holds serial number 00-FA-01-02-03-05. Write them into this module all the same?");
    EXPECT_EQ(model.unconfirmedNote(), "Nothing was written: the serial number 00-FA-01-02-03-05 and the FDSK in the "
                                       "table went into a module before, and writing them into this module was not "
                                       "confirmed.");
    EXPECT_EQ(otherKivo.fdsk(), Bytes(16, 0x5A));
    EXPECT_TRUE(std::regex_search(logWithoutTimes(folder),
        std::regex("\nResult: Failed\n" + headline + first + either
            + "\nThis module, at 1\\.1\\.5, holds serial number 00-FA-01-02-03-05\\.\nNot confirmed: nothing was "
              "written\\.\n"
            + Single + "\n\n")))
        << logWithoutTimes(folder);

    // The module that holds them: asked as well. Yes lets them in, noted in the log.
    bus.detach(other);
    bus.attach(module);
    dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_TRUE(matches(dialogs.dialogs()[1].text, headline + first + either))
        << dialogs.dialogs()[1].text.toStdString();
    EXPECT_TRUE(std::regex_search(logWithoutTimes(folder),
        std::regex("\nConfirmed: " + headline + first + either
            + "\nThis module, at 1\\.1\\.5, holds serial number 00-FA-01-02-03-05\\.\nAdditional items:\n")));
    EXPECT_EQ(model.unconfirmedNote(), "");

    // The word was for that write: the next one asks again, naming both earlier writes.
    dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    ASSERT_EQ(dialogs.dialogs().size(), 3u);
    const std::string second = time + ", the module at 1\\.1\\.5 that held serial number 00-FA-01-02-03-05 before: "
                                      "the serial number and the FDSK written\\.";
    EXPECT_TRUE(matches(dialogs.dialogs()[2].text, headline + first + "\n" + second + either))
        << dialogs.dialogs()[2].text.toStdString();

    // An FDSK alone: asked, for the module holds a serial number on record (below); once it went
    // into a module, that write is named by the serial number its module held.
    const Bytes nextFdsk(16, 0x6B);
    model.setWriteChecked("Serial Number", false);
    select("FDSK", nextFdsk);
    dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    EXPECT_EQ(dialogs.dialogs().size(), 4u);
    dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    ASSERT_EQ(dialogs.dialogs().size(), 5u);
    EXPECT_TRUE(std::regex_search(dialogs.dialogs()[4].text.toStdString(),
        std::regex("^The FDSK in the table went into a module before, and serial number 00-FA-01-02-03-05, which "
                   "this module holds, is on record:\n(.*\n)+"
            + time + ", the module at 1\\.1\\.5 that held serial number 00-FA-01-02-03-05 before: the FDSK "
                     "written\\."
            + either + "$")))
        << dialogs.dialogs()[4].text.toStdString();
    EXPECT_EQ(dialogs.dialogs()[4].informativeText.toStdString(),
        "This module, at 1.1.5, holds serial number 00-FA-01-02-03-05. Write it into this module all the same?");
    EXPECT_EQ(kivo->fdsk(), nextFdsk);
}

// An FDSK goes unasked into no module whose serial number after the write has a record, the one
// that holds it included: there a certificate of that serial number already exists, and either
// this is the module written before (whose earlier certificate no longer says what it holds) or two
// modules share the serial number, which no answer of a module tells apart. Here the record is a
// write of this run, whose certificate file is told with it; an FDSK alone goes in under the serial
// number the module holds. No writes nothing and files no second certificate.
TEST_F(ConfigurationWriteTest, AnFdskGoesIntoNoModuleWhoseSerialNumberAWriteOfThisRunLeftUnasked)
{
    readModule5A0(true);
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);
    EXPECT_TRUE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));

    // Another module that holds that serial number, its FDSK alone.
    SimulatedModule other(Target);
    const KivoModule otherKivo(other, KivoProfile::Module5A0);
    other.setProperty(0, 11, NewSerial, 0);
    bus.detach(module);
    bus.attach(other);
    const Bytes nextFdsk(16, 0x6B);
    model.setWriteChecked("Serial Number", false);
    select("FDSK", nextFdsk);
    dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_TRUE(std::regex_match(dialogs.dialogs()[0].text.toStdString(),
        std::regex("Serial number 00-FA-01-02-03-05, which this module holds, is on record:\n"
                   "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, the module at 1\\.1\\.5 that held serial number "
                   "00-FA-01-02-03-04 before: serial number 00-FA-01-02-03-05 and another FDSK written\\.\n"
                   "Either this module is the one written before, whose earlier certificate no longer says what it "
                   "holds once this FDSK goes in, or two modules share serial number 00-FA-01-02-03-05; the program "
                   "cannot tell which\\.")))
        << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(dialogs.dialogs()[0].informativeText.toStdString(),
        "This module, at 1.1.5, holds serial number 00-FA-01-02-03-05. Write the FDSK into this module all the same?");
    EXPECT_EQ(model.unconfirmedNote(), "Nothing was written: serial number 00-FA-01-02-03-05, which this module "
                                       "holds, is on record, and writing the FDSK into this module was not confirmed.");
    EXPECT_EQ(otherKivo.fdsk(), Bytes(16, 0x5A));
    std::vector<std::string> files;
    Poco::File(folder + "/images").list(files);
    EXPECT_EQ(files.size(), 1u);

    // The module written before: asked as well.
    bus.detach(other);
    bus.attach(module);
    dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].text, dialogs.dialogs()[0].text);
    EXPECT_EQ(kivo->fdsk(), Fdsk);
    dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    EXPECT_EQ(kivo->fdsk(), nextFdsk);
}

// Across a restart the log folder's certificate files are the record: an FDSK goes into a module
// whose serial number has one only on the user's word, whether the module holds it already and the
// FDSK goes alone or the serial number is written again with it. The question says what the file
// shows: a certificate of that serial number, its time, and its caption where it has one.
TEST_F(ConfigurationWriteTest, AfterARestartAnFdskGoesIntoAModuleWhoseSerialNumberHasACertificateOnlyOnTheUsersWord)
{
    struct Case
    {
        const char* name;
        bool serialNumber;
        std::string file;
        std::string question;
        std::string them;
        std::string note;
    };
    const std::string either = "\nEither this module is the one written before, whose earlier certificate no longer "
                               "says what it holds once this FDSK goes in, or two modules share serial number "
                               "00-FA-01-02-03-04; the program cannot tell which.";
    const Case cases[] = {
        {"the FDSK alone", false, "00-FA-01-02-03-04_20240102-030405.svg",
            "Serial number 00-FA-01-02-03-04, which this module holds, is on record:\n2024-01-02 03:04:05, certificate "
            "file 00-FA-01-02-03-04_20240102-030405.svg in the log folder: a certificate of serial number "
            "00-FA-01-02-03-04."
                + either,
            "the FDSK",
            "Nothing was written: serial number 00-FA-01-02-03-04, which this module holds, is on record, and writing "
            "the FDSK into this module was not confirmed."},
        {"the serial number it holds again, with the FDSK", true,
            "00-FA-01-02-03-04_20240102-030405_may-have-been-written.svg",
            "The serial number 00-FA-01-02-03-04 in the table may have gone into a module before:\n"
            "2024-01-02 03:04:05, certificate file 00-FA-01-02-03-04_20240102-030405_may-have-been-written.svg in "
            "the log folder: a certificate of serial number 00-FA-01-02-03-04, marked \"may have been written\"."
                + either,
            "them",
            "Nothing was written: the serial number 00-FA-01-02-03-04 in the table may have gone into a module before, "
            "and writing them into this module was not confirmed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Poco::File(folder).exists())
            Poco::File(folder).remove(true);
        Poco::File(folder + "/images").createDirectories();
        {
            Poco::FileOutputStream out(folder + "/images/" + c.file);
            out << "certificate";
        }
        const std::size_t asked = dialogs.dialogs().size();
        const auto writeAfterRestart = [&] {
            kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
            ConfigurationModel restarted;
            restarted.setIndividualAddress(Target);
            restarted.setAuthorize(true, KivoModule::AccessKey);
            restarted.readConfiguration(bus.port());
            selectIn(restarted, FdskItem, Fdsk);
            if (c.serialNumber)
                selectIn(restarted, SerialNumberItem, KivoModule::SerialNumber);
            const bool written = restarted.writeConfiguration(bus.port(), restarted.selectedItems(), folder);
            EXPECT_EQ(restarted.unconfirmedNote(), written ? "" : c.note);
            return written;
        };
        const auto certificates = [&] {
            std::vector<std::string> files;
            Poco::File(folder + "/images").list(files);
            return files.size();
        };

        dialogs.answer(QMessageBox::No);
        EXPECT_FALSE(writeAfterRestart());
        ASSERT_EQ(dialogs.dialogs().size(), asked + 1);
        EXPECT_EQ(dialogs.dialogs().back().text.toStdString(), c.question);
        EXPECT_EQ(dialogs.dialogs().back().informativeText.toStdString(),
            "This module, at 1.1.5, holds serial number 00-FA-01-02-03-04. Write " + c.them
                + " into this module all the same?");
        EXPECT_EQ(kivo->fdsk(), Bytes(16, 0x5A));
        EXPECT_EQ(certificates(), 1u);

        dialogs.answer(QMessageBox::Yes);
        EXPECT_TRUE(writeAfterRestart());
        EXPECT_EQ(kivo->fdsk(), Fdsk);
        EXPECT_EQ(certificates(), 2u);
    }
}

namespace {

// Takes from the calling thread, while it lives, the rights by which root passes over the modes of
// files and folders (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that a folder's mode binds it as
// it binds any other user.
class FolderModesBind
{
public:
    FolderModesBind()
    {
        ::syscall(SYS_capget, &_header, _before);
        __user_cap_data_struct bound[2] = {_before[0], _before[1]};
        bound[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &_header, bound);
    }
    ~FolderModesBind() { ::syscall(SYS_capset, &_header, _before); }

private:
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _before[2]{};
};

}  // namespace

// The log folder's certificate files are what the write compares with: whatever keeps one from
// being told stops the write before anything is sent, as a log folder that fails does, and the log
// says why: an images folder that cannot be opened (a symbolic link to itself), a file in its
// place, a folder whose entries' kinds cannot be read (it can be read but not searched).
TEST_F(ConfigurationWriteTest, AnImagesFolderThatCannotBeListedStopsTheWriteBeforeSending)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& images)> arrange;
        int error;
    };
    const Case cases[] = {
        {"a symbolic link to itself", [](const std::string& images) { ::symlink("images", images.c_str()); }, ELOOP},
        {"a file", [](const std::string& images) { Poco::File(images).createFile(); }, ENOTDIR},
        {"a folder that cannot be searched",
            [](const std::string& images) {
                Poco::File(images).createDirectory();
                Poco::FileOutputStream(images + "/00-FA-01-02-03-04_20240102-030405.svg") << "certificate";
                ::chmod(images.c_str(), 0600);
            },
            EACCES},
    };
    readModule5A0(true);
    select("FDSK", Fdsk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Poco::File(folder).exists()) {
            ::chmod((folder + "/images").c_str(), 0700);
            Poco::File(folder).remove(true);
        }
        Poco::File(folder).createDirectories();
        c.arrange(folder + "/images");
        module.clearJournal();

        const FolderModesBind modesBind;
        const std::string failure = failedWrite();
        EXPECT_EQ(failure, "Cannot read file: the certificate files in " + Poco::Path(folder).makeDirectory().toString()
                + "images/ cannot be listed: " + std::strerror(c.error));
        EXPECT_TRUE(module.getJournal().empty());
        EXPECT_EQ(kivo->fdsk(), Bytes(16, 0x5A));
        const std::string log = logWithoutTimes(folder);
        EXPECT_NE(log.find("* Item: FDSK : Value: ********\n" + Single + "\nResult: Failed\n" + failure + "\n"
                      + Single + "\n\n"),
            std::string::npos)
            << log;
    }
    ::chmod((folder + "/images").c_str(), 0700);
}

namespace {

// The module answers every read of its serial number with a refusal.
void refuseSerialNumberReads(SimulatedModule& module)
{
    Faults faults;
    faults.tamperAnswer = KivoModule::refusingSerialNumberReads();
    module.setFaults(faults);
}

}  // namespace

// Module after module without a read between them, as on a production line: the table's rows still
// hold what went into the module before, so a write's certificate follows only what went into this
// module. An FDSK it refused (0xF3) has none, and the log says that the module keeps its earlier
// one; an FDSK alone goes under the serial number the module answered with before the write,
// whether the write ended well or stopped after the FDSK (the new key's answer lost); a module whose
// serial number could not be read takes the FDSK only on the user's word, and the FDSK then stays
// in the table for its certificate to be exported, as the note says.
TEST_F(ConfigurationWriteTest, ACertificatePairsOnlyWhatItsModuleHolds)
{
    struct Case
    {
        const char* name;
        bool serialNumber;
        std::function<void(ConfigurationModel&, KivoModule&, SimulatedModule&)> arrange;
        // The serial number the certificate file names; empty for none.
        std::string certificate;
        std::string recordingFailure;
        // Whether the user is asked first (and says Yes).
        bool asked = false;
    };
    const Case cases[] = {
        {"FDSK refused", true,
            [](ConfigurationModel&, KivoModule& kivo, SimulatedModule&) { kivo.setFdskReturnCode(0xF3); }, "", ""},
        {"FDSK alone", false, [](ConfigurationModel&, KivoModule&, SimulatedModule&) {}, "00-FA-01-02-03-04", ""},
        {"FDSK alone, the new key's answer lost", false,
            [](ConfigurationModel& line, KivoModule&, SimulatedModule& next) {
                line.setNewKey(true, NewAccessKey);
                Faults faults;
                faults.tamperAnswer = [](std::vector<unsigned char>& telegram) {
                    const auto answer = CemiLData::parse(telegram);
                    return !answer || tpdu::apciOf(answer->tpdu) != apci::KeyResponse;
                };
                next.setFaults(faults);
            },
            "00-FA-01-02-03-04", ""},
        {"FDSK alone, the serial number not read", false,
            [](ConfigurationModel&, KivoModule&, SimulatedModule& next) { refuseSerialNumberReads(next); }, "",
            "Certificate not recorded: the serial number of this module is not known.\n"
            "The written FDSK stays in the table, and Generate did not run: export its certificate from the table, "
            "which asks for the serial number of this module.",
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Poco::File(folder).exists())
            Poco::File(folder).remove(true);
        kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
        ConfigurationModel line;
        line.setIndividualAddress(Target);
        line.setAuthorize(true, KivoModule::AccessKey);
        line.readConfiguration(bus.port());
        const auto rowOf = [&line](int id) { return static_cast<int>(line.device().rowOfItem(id)); };
        line.setItemValue(rowOf(SerialNumberItem), NewSerial);
        line.setItemValue(rowOf(FdskItem), Fdsk);
        for (const char* name : {"Serial Number", "FDSK"})
            line.setWriteChecked(name, true);
        line.setAutoIncrementChecked("Serial Number", true);
        line.setAutoGenerateChecked("FDSK", true);
        ASSERT_TRUE(line.writeConfiguration(bus.port(), line.selectedItems(), folder));
        const Bytes nextFdsk = line.device().itemById(FdskItem).value;
        ASSERT_NE(nextFdsk, Fdsk);

        // The next module, fresh from the box.
        SimulatedModule next(Target);
        KivoModule nextKivo(next, KivoProfile::Module5A0);
        bus.detach(module);
        bus.attach(next);
        line.setWriteChecked("Serial Number", c.serialNumber);
        c.arrange(line, nextKivo, next);
        const std::size_t asked = dialogs.dialogs().size();
        if (c.asked)
            dialogs.answer(QMessageBox::Yes);
        try {
            line.writeConfiguration(bus.port(), line.selectedItems(), folder);
        } catch (const Poco::Exception&) {
        }
        bus.detach(next);
        bus.attach(module);

        EXPECT_EQ(dialogs.dialogs().size(), asked + (c.asked ? 1 : 0));
        EXPECT_EQ(line.recordingFailure(), c.recordingFailure);
        if (!c.recordingFailure.empty())
            EXPECT_EQ(line.device().itemById(FdskItem).value, nextFdsk);
        EXPECT_EQ(nextKivo.fdsk(), c.serialNumber ? Bytes(16, 0x5A) : nextFdsk);
        const Bytes secondSerial{0x00, 0xFA, 0x01, 0x02, 0x03, 0x06};
        EXPECT_EQ(nextKivo.deviceData(11), c.serialNumber ? secondSerial : KivoModule::SerialNumber);
        // The first module's certificate, and the next one's where it has one.
        std::vector<std::string> files;
        Poco::File(folder + "/images").list(files);
        std::sort(files.begin(), files.end());
        ASSERT_EQ(files.size(), c.certificate.empty() ? 1u : 2u);
        EXPECT_TRUE(std::regex_match(files.back(), std::regex("00-FA-01-02-03-05_\\d{8}-\\d{6}\\.svg")))
            << files.back();
        if (!c.certificate.empty()) {
            EXPECT_TRUE(std::regex_match(files[0], std::regex(c.certificate + "_\\d{8}-\\d{6}\\.svg"))) << files[0];
            EXPECT_TRUE(
                readFile(folder + "/images/" + files[0]) == deriveCertificate(KivoModule::SerialNumber, nextFdsk).svg);
        }
        const std::string keeps = "No certificate: no FDSK went into this module, which keeps its earlier FDSK.\n";
        EXPECT_EQ(logWithoutTimes(folder).find(keeps) != std::string::npos, c.serialNumber) << logWithoutTimes(folder);
    }
}

// A module that does not tell its serial number (it refuses the read, or answers with bytes that
// are none): whether it was written before cannot be checked, and the certificate of an FDSK
// written alone into it has no serial number to be filed under, so the FDSK goes in only on the
// user's word. No writes nothing; the box and the log say why, with what the read met.
TEST_F(ConfigurationWriteTest, AnFdskGoesIntoAModuleThatDoesNotTellItsSerialNumberOnlyOnTheUsersWord)
{
    struct Case
    {
        const char* name;
        std::function<bool(Bytes&)> serialNumberAnswers;
        std::string met;
    };
    const Case cases[] = {
        {"refused", KivoModule::refusingSerialNumberReads(), "Negative Response"},
        {"three bytes", KivoModule::answeringSerialNumberReadsWith({0x00, 0xFA, 0x01}),
            "Not a serial number: the module answered with 3 bytes (00 FA 01); a serial number has 6 bytes"},
        {"eight bytes", KivoModule::answeringSerialNumberReadsWith({0x00, 0xFA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}),
            "Not a serial number: the module answered with 8 bytes (00 FA 01 02 03 04 05 06); a serial number has 6 "
            "bytes"},
    };
    const std::string question = "This module did not give its serial number:\nWhether this module was written "
                                 "before cannot be checked, and the certificate of this FDSK cannot be recorded "
                                 "until you give its serial number.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Poco::File(folder).exists())
            Poco::File(folder).remove(true);
        setUpModule(KivoProfile::Module5A0);
        module.setFaults({});
        ConfigurationModel writing;
        writing.setIndividualAddress(Target);
        writing.setAuthorize(true, KivoModule::AccessKey);
        writing.readConfiguration(bus.port());
        selectIn(writing, FdskItem, Fdsk);
        Faults faults;
        faults.tamperAnswer = c.serialNumberAnswers;
        module.setFaults(faults);
        const std::string tells = "This module, at 1.1.5, does not tell its serial number (" + c.met + ").";
        const std::size_t start = dialogs.dialogs().size();

        dialogs.answer(QMessageBox::No);
        EXPECT_FALSE(writing.writeConfiguration(bus.port(), writing.selectedItems(), folder));
        ASSERT_EQ(dialogs.dialogs().size(), start + 1);
        EXPECT_EQ(dialogs.dialogs()[start].text.toStdString(), question);
        EXPECT_EQ(dialogs.dialogs()[start].informativeText.toStdString(),
            tells + " Write the FDSK into this module all the same?");
        EXPECT_EQ(writing.unconfirmedNote(), "Nothing was written: this module did not give its serial number, and "
                                             "writing the FDSK into this module was not confirmed.");
        EXPECT_EQ(kivo->fdsk(), Bytes(16, 0x5A));
        EXPECT_NE(logWithoutTimes(folder).find(
                      "\nResult: Failed\n" + question + "\n" + tells + "\nNot confirmed: nothing was written.\n"),
            std::string::npos)
            << logWithoutTimes(folder);

        dialogs.answer(QMessageBox::Yes);
        EXPECT_TRUE(writing.writeConfiguration(bus.port(), writing.selectedItems(), folder));
        EXPECT_EQ(dialogs.dialogs().size(), start + 2);
        EXPECT_EQ(kivo->fdsk(), Fdsk);
        EXPECT_NE(logWithoutTimes(folder).find("\nConfirmed: " + question + "\n" + tells + "\n"), std::string::npos)
            << logWithoutTimes(folder);
    }
}

// An FDSK that may have gone into a module whose serial number could not be read has no file: the
// note sends the user to the table, and the certificate shown there, once the module's serial number
// is entered, says on its picture that the FDSK may have been written.
TEST_F(ConfigurationWriteTest, TheTablesCertificateOfAnFdskThatMayHaveGoneIntoAModuleOfUnknownSerialNumberSaysSo)
{
    readModule5A0(true);
    select("FDSK", Fdsk);
    Faults faults;
    faults.tamperAnswer = KivoModule::refusingSerialNumberReads([](std::vector<unsigned char>& telegram) {
        const auto answer = CemiLData::parse(telegram);
        return !answer || tpdu::apciOf(answer->tpdu) != apci::FunctionPropertyExtStateResponse;
    });
    module.setFaults(faults);
    dialogs.answer(QMessageBox::Yes);
    EXPECT_EQ(failedWrite().rfind("Write stopped: \"FDSK\" may have been written: ", 0), 0u);
    const std::string unknown = "Certificate not recorded: the serial number of this module is not known.";
    EXPECT_EQ(model.recordingFailure().rfind(unknown, 0), 0u);
    std::vector<std::string> files;
    if (Poco::File(folder + "/images").exists())
        Poco::File(folder + "/images").list(files);
    EXPECT_TRUE(files.empty());

    model.setItemValue(row("Serial Number"), KivoModule::SerialNumber);
    EXPECT_TRUE(model.certificate().svg
        == deriveCertificate(KivoModule::SerialNumber, Fdsk, CertificateOutcome::MayHaveBeenWritten).svg);
}

// Without a log folder nothing records an FDSK that goes into the module: the table keeps it and the
// serial number of its certificate (Increment and Generate do not run) and says so; no file is
// made. A write without the FDSK (on the user's word, as above) runs its options as ever.
TEST_F(ConfigurationWriteTest, AnFdskWrittenWithoutALogFolderStaysInTheTable)
{
    readModule5A0(true);
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);
    model.setAutoIncrementChecked("Serial Number", true);
    model.setAutoGenerateChecked("FDSK", true);

    model.writeConfiguration(bus.port(), model.selectedItems(), "");
    EXPECT_EQ(kivo->fdsk(), Fdsk);
    EXPECT_EQ(model.device().itemAt(row("Serial Number")).value, NewSerial);
    EXPECT_EQ(model.device().itemAt(row("FDSK")).value, Fdsk);
    EXPECT_EQ(model.certificate().text, deriveCertificate(NewSerial, Fdsk).text);
    EXPECT_EQ(model.recordingFailure(),
        "Certificate not recorded: no log folder is chosen.\n"
        "The written FDSK stays in the table, and Increment and Generate did not run: export the certificate of "
        "serial number 00-FA-01-02-03-05 from the table.");
    EXPECT_FALSE(Poco::File(folder).exists());

    model.setWriteChecked("FDSK", false);
    dialogs.answer(QMessageBox::Yes);
    model.writeConfiguration(bus.port(), model.selectedItems(), "");
    EXPECT_EQ(model.device().itemAt(row("Serial Number")).value, (Bytes{0x00, 0xFA, 0x01, 0x02, 0x03, 0x06}));
    EXPECT_EQ(model.recordingFailure(), "");
}

// A certificate is that of an FDSK that went into the module: a write of the serial number alone
// records none (no write here tells the FDSK the module now pairs with it), and the log says that
// the module keeps its earlier FDSK; an FDSK edited in the table but not written goes into no
// certificate.
TEST_F(ConfigurationWriteTest, AWriteWithoutAnFdskRecordsNoCertificate)
{
    readModule5A0(true);
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);
    model.writeConfiguration(bus.port(), model.selectedItems(), folder);
    Poco::File(folder + "/images").remove(true);

    const Bytes nextSerial{0x00, 0xFA, 0x01, 0x02, 0x03, 0x07};
    model.setWriteChecked("FDSK", false);
    model.setItemValue(row("FDSK"), Bytes(16, 0x5A));
    select("Serial Number", nextSerial);
    model.writeConfiguration(bus.port(), model.selectedItems(), folder);

    EXPECT_EQ(kivo->deviceData(11), nextSerial);
    EXPECT_EQ(kivo->fdsk(), Fdsk);
    EXPECT_FALSE(Poco::File(folder + "/images").exists());
    const std::string log = logWithoutTimes(folder);
    EXPECT_NE(log.find("* Item: Serial Number : Value: 00 FA 01 02 03 07\n" + Single
                  + "\nNo certificate: no FDSK went into this module, which keeps its earlier FDSK.\nResult: OK\n"),
        std::string::npos)
        << log;
    // The table's certificate follows the table.
    EXPECT_EQ(model.certificate().text, deriveCertificate(nextSerial, Bytes(16, 0x5A)).text);
}

// The certificate of an FDSK that may have been written says so on its picture: in its file, in the
// table and in the table's export (which the box points to when the file could not be stored); its
// QR code is that of the written one. Written again into that module with a known outcome, it is a
// written one's again.
TEST_F(ConfigurationWriteTest, ACertificateThatMayHaveBeenWrittenSaysSoOnItsPictureAndItsExport)
{
    readModule5A0(true);
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);
    loseAnswers(apci::FunctionPropertyExtStateResponse);
    EXPECT_EQ(failedWrite().rfind("Write stopped: \"FDSK\" may have been written: ", 0), 0u);

    const Certificate written = deriveCertificate(NewSerial, Fdsk);
    const Certificate captioned = deriveCertificate(NewSerial, Fdsk, CertificateOutcome::MayHaveBeenWritten);
    const auto code = [](const std::string& svg) {
        const std::size_t path = svg.find("<path ");
        return svg.substr(path, svg.find("/>", path) - path);
    };
    EXPECT_EQ(captioned.text, written.text);
    EXPECT_TRUE(code(captioned.svg) == code(written.svg));
    EXPECT_NE(captioned.svg.find(">may have been written</text>"), std::string::npos);
    EXPECT_EQ(written.svg.find("may have been written"), std::string::npos);

    std::vector<std::string> files;
    Poco::File(folder + "/images").list(files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex("00-FA-01-02-03-05_\\d{8}-\\d{6}_may-have-been-written\\.svg")))
        << files[0];
    EXPECT_TRUE(readFile(folder + "/images/" + files[0]) == captioned.svg);
    EXPECT_TRUE(model.certificate().svg == captioned.svg);
    const std::string exported = folder + "/exported.svg";
    dialogs.answerFileName(QString::fromStdString(exported));
    EXPECT_TRUE(model.exportCertificate(nullptr));
    EXPECT_TRUE(readFile(exported) == captioned.svg);

    module.setFaults({});
    dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    EXPECT_TRUE(model.certificate().svg == written.svg);
}

// Across a restart only the log folder remembers: a serial number whose certificate file is there
// (the file names carry it) goes into a module that holds another one only on the user's word, the
// question naming each file's time and outcome as its name tells. Only names of exactly that
// pattern count (plain files, with a time that can be one); nothing else in the folder is trusted
// or touched. A module that holds that serial number already takes it unasked.
TEST_F(ConfigurationWriteTest, ACertificateInTheLogFolderKeepsItsSerialNumberOutOfAnotherModuleUnasked)
{
    const std::string images = folder + "/images/";
    Poco::File(images).createDirectories();
    const std::string serial = "00-FA-01-02-03-05";
    const std::vector<std::string> nearMisses{serial + "_20240102-030405.svg.part",
        "x" + serial + "_20240102-030405.svg", "00-fa-01-02-03-05_20240102-030405.svg",
        serial + "_20241302-030405.svg", serial + "_20230229-030405.svg", serial + "_20240102-240405.svg",
        serial + "_2024012-030405.svg", serial + "_20240102-0304051.svg",
        serial + "_20240102-030405_may-have-been-written.SVG", serial + "_20240102-030405_written.svg",
        serial + "-20240102-030405.svg", "00-FA-01-02-03-06_20240102-030405.svg", serial + "_20240102-030405.svg~"};
    for (const std::string& name : nearMisses) {
        Poco::FileOutputStream out(images + name);
        out << "kept";
    }
    const std::string folderNamedRight = serial + "_20240103-030405.svg";
    const std::string linkNamedRight = serial + "_20240104-030405.svg";
    Poco::File(images + folderNamedRight).createDirectory();
    ASSERT_EQ(::symlink((images + nearMisses[0]).c_str(), (images + linkNamedRight).c_str()), 0);
    const auto untouched = [&] {
        for (const std::string& name : nearMisses)
            EXPECT_EQ(readFile(images + name), "kept") << name;
        EXPECT_TRUE(Poco::File(images + folderNamedRight).isDirectory());
        EXPECT_TRUE(Poco::File(images + linkNamedRight).isLink());
        std::vector<std::string> files;
        Poco::File(images).list(files);
        return files.size();
    };
    const std::size_t entries = nearMisses.size() + 2;

    // A restart: a new model on the module (that holds the serial number given), the serial number
    // to write.
    std::unique_ptr<ConfigurationModel> restarted;
    const auto writeAfterRestart = [&](const Bytes& held) {
        kivo = std::make_unique<KivoModule>(module, KivoProfile::Module5A0);
        module.setProperty(0, 11, held, 0);
        restarted = std::make_unique<ConfigurationModel>();
        restarted->setIndividualAddress(Target);
        restarted->setAuthorize(true, KivoModule::AccessKey);
        restarted->readConfiguration(bus.port());
        restarted->setItemValue(static_cast<int>(restarted->device().rowOfItem(SerialNumberItem)), NewSerial);
        restarted->setWriteChecked("Serial Number", true);
        return restarted->writeConfiguration(bus.port(), restarted->selectedItems(), folder);
    };

    EXPECT_TRUE(writeAfterRestart(KivoModule::SerialNumber));
    EXPECT_TRUE(dialogs.dialogs().empty());
    EXPECT_EQ(kivo->deviceData(11), NewSerial);
    EXPECT_EQ(untouched(), entries);

    // Two certificates of it from an earlier run.
    for (const std::string& name :
        {serial + "_20231231-235959.svg", serial + "_20240102-030405_may-have-been-written.svg"}) {
        Poco::FileOutputStream out(images + name);
        out << "certificate";
    }
    dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(writeAfterRestart(KivoModule::SerialNumber));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].text.toStdString(),
        "The serial number 00-FA-01-02-03-05 in the table went into a module before:\n"
        "2023-12-31 23:59:59, certificate file 00-FA-01-02-03-05_20231231-235959.svg in the log folder: a "
        "certificate of serial number 00-FA-01-02-03-05.\n"
        "2024-01-02 03:04:05, certificate file 00-FA-01-02-03-05_20240102-030405_may-have-been-written.svg in the log "
        "folder: a certificate of serial number 00-FA-01-02-03-05, marked \"may have been written\".");
    EXPECT_EQ(dialogs.dialogs()[0].informativeText.toStdString(),
        "This module, at 1.1.5, holds serial number 00-FA-01-02-03-04. Write it into this module all the same?");
    EXPECT_EQ(restarted->unconfirmedNote(), "Nothing was written: the serial number 00-FA-01-02-03-05 in the table "
                                            "went into a module before, and writing it into this module was not "
                                            "confirmed.");
    EXPECT_EQ(kivo->deviceData(11), KivoModule::SerialNumber);
    EXPECT_EQ(untouched(), entries + 2);

    // The module that holds it: unasked. Another one on Yes.
    EXPECT_TRUE(writeAfterRestart(NewSerial));
    EXPECT_EQ(dialogs.dialogs().size(), 1u);
    dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(writeAfterRestart(KivoModule::SerialNumber));
    EXPECT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(kivo->deviceData(11), NewSerial);
    EXPECT_EQ(untouched(), entries + 2);
}

// Whatever ends a write is logged with its text: a standard exception with its what() text, any
// other as "Unknown exception".
TEST_F(ConfigurationWriteTest, StandardAndUnknownExceptionsAreLogged)
{
    readModule5A0(false);
    select("Manufacturer Data", NewData);
    const std::function<void()> failures[] = {[] { throw std::out_of_range("answer too short"); }, [] { throw 42; }};
    for (const auto& fail : failures) {
        model.setProcedureRunner([&fail](const TargetDevice::KnxPortPtr&, const ConfigurationModel::Procedure&) {
            fail();
        });
        EXPECT_ANY_THROW(model.writeConfiguration(bus.port(), model.selectedItems(), folder));
    }
    const std::string log = logWithoutTimes(folder);
    EXPECT_NE(log.find("\nResult: Failed\nanswer too short\n" + Single + "\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nResult: Failed\nUnknown exception\n" + Single + "\n\n"), std::string::npos) << log;
    EXPECT_EQ(kivo->deviceData(19), KivoModule::ManufacturerData);
}

// A log that can take no more lines once the attempt is logged: the module's result stands, and
// what could not be recorded is told beside it.
TEST_F(ConfigurationWriteTest, ALogThatFailsDuringTheWriteNeverReplacesTheModulesResult)
{
    readModule5A0(true);
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);
    model.setAutoIncrementChecked("Serial Number", true);
    std::unique_ptr<FileSizeLimit> fullDisk;
    model.setProcedureRunner(
        [&](const TargetDevice::KnxPortPtr&, const ConfigurationModel::Procedure& procedure) {
            // Once for each write: a write that runs again on the user's word keeps its disk full.
            if (!fullDisk)
                fullDisk = std::make_unique<FileSizeLimit>(FileSizeLimit::sizeOf(folder + "/logfile.txt"));
            procedure({});
        });

    // Written; the certificate file is stored, but with the log incomplete the table keeps what was
    // written.
    model.writeConfiguration(bus.port(), model.selectedItems(), folder);
    fullDisk.reset();
    EXPECT_EQ(kivo->deviceData(11), NewSerial);
    EXPECT_EQ(model.device().itemAt(row("Serial Number")).value, NewSerial);
    EXPECT_NE(model.recordingFailure().find("Write log not complete: "), std::string::npos) << model.recordingFailure();
    EXPECT_NE(model.recordingFailure().find("The written FDSK stays in the table"), std::string::npos)
        << model.recordingFailure();
    EXPECT_NE(model.recordingFailure().find("logfile.txt: File too large"), std::string::npos)
        << model.recordingFailure();
    const std::string log = logWithoutTimes(folder);
    EXPECT_EQ(log.find("Result:"), std::string::npos) << log;

    // Refused by the module: its failure is raised. (The same values go into the same module once
    // more on the user's word, here and below.)
    kivo->setFdskReturnCode(1);
    dialogs.answer(QMessageBox::Yes);
    const std::string failure = failedWrite();
    EXPECT_EQ(failure.rfind("Write stopped: \"FDSK\" not written: ", 0), 0u) << failure;
    fullDisk.reset();
    EXPECT_FALSE(model.recordingFailure().empty());

    // A full write log does not linger: the next write records all again.
    kivo->setFdskReturnCode(0);
    model.setProcedureRunner({});
    dialogs.answer(QMessageBox::Yes);
    model.writeConfiguration(bus.port(), model.selectedItems(), folder);
    EXPECT_EQ(model.recordingFailure(), "");
}


// A disk that fills up during a write: the module's result stands; the certificate leaves no file
// behind, and the log keeps its record up to a whole line and says there that it is cut.
TEST_F(ConfigurationWriteTest, AFullDiskLeavesNoCertificateFileAndTheLogSaysWhereItIsCut)
{
    const SmallDisk disk;
    if (!disk.unusable().empty())
        GTEST_SKIP() << disk.unusable();
    folder = disk.path() + "/log";
    readModule5A0(true);
    select("Serial Number", NewSerial);
    select("FDSK", Fdsk);

    // An earlier record that leaves the log's last page room for this attempt and a little more,
    // not for the certificate's lines.
    const std::string attempt = Double + "\nCurrent time: T\n" + Single + "\nTry write following configuration:\n"
        + "* Item: Serial Number : Value: 00 FA 01 02 03 05\n* Item: FDSK : Value: ********\n" + Single + "\n";
    const std::size_t attemptSize
        = attempt.size() - std::string("T").size() + std::string("yyyy-MM-dd HH:mm:ss").size();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t roomAfterAttempt = 150;
    const std::size_t earlierSize = page - (attemptSize + roomAfterAttempt) % page;
    const std::string earlier = std::string(earlierSize - 1, '#') + "\n";
    Poco::File(folder).createDirectories();
    {
        Poco::FileOutputStream out(folder + "/logfile.txt");
        out << earlier;
    }
    disk.fill();

    model.writeConfiguration(bus.port(), model.selectedItems(), folder);

    EXPECT_EQ(kivo->deviceData(11), NewSerial);
    EXPECT_EQ(kivo->fdsk(), Fdsk);
    std::vector<std::string> files;
    Poco::File(folder + "/images").list(files);
    EXPECT_TRUE(files.empty()) << files[0];
    EXPECT_EQ(model.recordingFailure().rfind("Certificate file not written: ", 0), 0u) << model.recordingFailure();
    EXPECT_NE(model.recordingFailure().find("No space left on device.\nWrite log not complete: "), std::string::npos)
        << model.recordingFailure();

    // The record so far, whole lines of what came after it, and the note.
    const std::string log = logWithoutTimes(folder);
    const std::string note = "Record cut here: No space left on device\n";
    ASSERT_EQ(log.rfind(earlier + attempt, 0), 0u) << log;
    ASSERT_GE(log.size(), earlier.size() + attempt.size() + note.size()) << log;
    EXPECT_EQ(log.substr(log.size() - note.size()), note) << log;
    const std::string after = log.substr(earlier.size() + attempt.size(),
        log.size() - earlier.size() - attempt.size() - note.size());
    const std::string wholeAfter = "Additional items:\n* Item: ETS certificate : Value: ********\n" + Single + "\n";
    EXPECT_EQ(wholeAfter.rfind(after, 0), 0u) << log;
    EXPECT_TRUE(after.empty() || after.back() == '\n') << log;
}

// A write whose outcome is not known: the item may have been written, and nothing says otherwise.
TEST_F(ConfigurationWriteTest, AnItemWithoutOutcomeIsToldAsMaybeWritten)
{
    setUpModule(KivoProfile::Module5A0);
    device.setAuthorize(true, KivoModule::AccessKey);
    device.read(bus.port(), false);
    device.itemAt(1).writeOperation
        = [](const vormek::services::ServicePort::Ptr&, unsigned short, const Bytes&) -> Bytes {
        throw vormek::services::WriteOutcomeUnknownException("No response from device");
    };
    try {
        device.write(bus.port(), {device.itemAt(1).name}, false);
        ADD_FAILURE() << "write succeeded";
    } catch (const WriteStoppedException& e) {
        EXPECT_EQ(e.displayText(), "Write stopped: \"Manufacturer Data\" may have been written: Outcome unknown, the "
                                   "write may have reached the device: No response from device\n"
                                   "Nothing was written before it.");
    }
}

// A new access key that went out and whose outcome nothing tells (the module took it and its
// answer was lost; also when the line lost the key's first sending and the module took its
// repetition): the exception and the log say that the module may now hold it, never that it was not
// written or that the key stays.
TEST_F(ConfigurationWriteTest, ANewKeyWithoutOutcomeMayBeHeldByTheModule)
{
    for (const bool firstSendingLost : {false, true}) {
        SCOPED_TRACE(firstSendingLost ? "first sending lost on the line" : "answer lost");
        // What this round appends to the write log.
        const std::size_t logged = Poco::File(folder + "/logfile.txt").exists() ? logWithoutTimes(folder).size() : 0;
        model.setNewKey(true, NewAccessKey);
        readModule5A0(true);
        select("Manufacturer Data", NewData);
        module.setKey(1, KivoModule::AccessKey);
        std::atomic<bool> keyAnswered{false};
        Faults faults;
        faults.tamperAnswer = [&](std::vector<unsigned char>& telegram) {
            const auto answer = CemiLData::parse(telegram);
            if (!answer || tpdu::apciOf(answer->tpdu) != apci::KeyResponse)
                return true;
            keyAnswered = true;
            return false;
        };
        if (firstSendingLost) {
            faults.loseNextConnectedData = 1;
            faults.loseOnlyApci = apci::KeyWrite;
        }
        module.setFaults(faults);
        const std::string text = "Write stopped: \"Authorize Key\" may have been written: Key may have changed: the "
                                 "module may now hold the new key of access level 1 or still the one before (Outcome "
                                 "unknown, the write may have reached the device: No response from device)\n"
                                 "Written before it: \"Manufacturer Data\"";
        EXPECT_EQ(failedWrite(), text);
        EXPECT_TRUE(keyAnswered);
        EXPECT_EQ(module.getKey(1), NewAccessKey);
        EXPECT_EQ(module.getFaults().loseNextConnectedData, 0u);
        const std::string log = logWithoutTimes(folder).substr(logged);
        EXPECT_NE(log.find("\nResult: Failed\n" + text + "\n" + Single + "\n\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("not written"), std::string::npos) << log;
        EXPECT_EQ(log.find("stays as it was"), std::string::npos) << log;
        module.setFaults({});
    }
}

// A module that refuses the new access key: the write stops there, and both the exception and the
// log say that the key was not changed.
TEST_F(ConfigurationWriteTest, ANewKeyTheModuleRefusesIsReportedAsNotChanged)
{
    model.setNewKey(true, NewAccessKey);
    readModule5A0(true);
    select("Manufacturer Data", NewData);
    module.setKeysFixed(true);
    const std::string text = "Write stopped: \"Authorize Key\" not written: Key not changed: the module refused the "
                             "new key of access level 1; the key stays as it was\n"
                             "Written before it: \"Manufacturer Data\"";
    EXPECT_EQ(failedWrite(), text);
    EXPECT_EQ(received(apci::KeyWrite), 1u);
    EXPECT_EQ(module.getKey(1), KivoModule::AccessKey);
    EXPECT_EQ(kivo->deviceData(19), NewData);
    const std::string log = logWithoutTimes(folder);
    EXPECT_NE(log.find("\nResult: Failed\n" + text + "\n" + Single + "\n\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Result: OK"), std::string::npos) << log;
}

// What was asked but is not sent is listed apart with the reason: the new production key of a
// module without production interface, a lock row that does not lock.
TEST_F(ConfigurationWriteTest, TheLogTellsWhatTheWriteLeavesOutAndWhy)
{
    readModule5A0(true);
    model.setItemValue(row("Manufacturer Data"), NewData);
    model.setNewKeyOemProd(true, NewOemKey);
    model.writeConfiguration(bus.port(), {"Manufacturer Data", "FDSK write lock state"}, folder);

    EXPECT_EQ(kivo->deviceData(19), NewData);
    EXPECT_FALSE(kivo->locked());
    EXPECT_EQ(logWithoutTimes(folder),
        Double + "\nCurrent time: T\n" + Single + "\nTry write following configuration:\n"
            "* Item: Manufacturer Data : Value: 0A 0B 0C 0D\n"
            "Left out:\n"
            "* Item: Authorize Key OEM Prod : the module has no production interface (production version 0)\n"
            "* Item: FDSK write lock state : the lock is written only to lock (01)\n"
            + Single + "\nResult: OK\n" + Double + "\n\n");
}

// A_Key_Write needs both "Use authorize" and "Write new Key": with the second alone the write
// succeeds and sends no key.
TEST_F(ConfigurationWriteTest, TheNewAccessKeyIsWrittenOnlyWithUseAuthorize)
{
    readModule5A0(false);
    model.setNewKey(true, NewAccessKey);
    model.writeConfiguration(bus.port(), {}, "");
    EXPECT_EQ(received(apci::KeyWrite), 0u);
    EXPECT_EQ(module.getKey(1), KivoModule::AccessKey);

    model.setAuthorize(true, KivoModule::AccessKey);
    model.writeConfiguration(bus.port(), {}, "");
    EXPECT_EQ(received(apci::KeyWrite), 1u);
    EXPECT_EQ(module.getKey(1), NewAccessKey);
}

TEST_F(ConfigurationWriteTest, NewAccessKeyOnlyWithUseAuthorize)
{
    setUpModule(KivoProfile::Module5A0);
    model.setIndividualAddress(Target);
    model.readConfiguration(bus.port());
    select("Manufacturer Data", NewData);
    model.setNewKey(true, NewAccessKey);
    // Without authorisation the device data cannot be written, and no key is sent either.
    EXPECT_THROW(model.writeConfiguration(bus.port(), model.selectedItems(), ""), Poco::Exception);
    EXPECT_EQ(received(apci::KeyWrite), 0u);
    EXPECT_EQ(module.getKey(1), KivoModule::AccessKey);
}

TEST_F(ConfigurationWriteTest, SelectionWithoutCertificateItemsStoresNoCertificate)
{
    setUpModule(KivoProfile::Module5A0);
    model.setIndividualAddress(Target);
    model.setAuthorize(true, KivoModule::AccessKey);
    model.readConfiguration(bus.port());
    select("Manufacturer Data", NewData);
    model.writeConfiguration(bus.port(), model.selectedItems(), folder);
    model.writeConfiguration(bus.port(), model.selectedItems(), folder);
    EXPECT_FALSE(Poco::File(folder + "/images").exists());
    const std::string log = logWithoutTimes(folder);
    const std::string block = Double + "\nCurrent time: T\n" + Single
        + "\nTry write following configuration:\n* Item: Manufacturer Data : Value: 0A 0B 0C 0D\n" + Single
        + "\nResult: OK\n" + Double + "\n\n";
    EXPECT_EQ(log, block + block);
}

TEST_F(ConfigurationWriteTest, WithoutOpenPortTheWriteFailsAndIsLogged)
{
    try {
        model.writeConfiguration({}, folder);
        ADD_FAILURE() << "write without port";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Unable to find an open access port");
    }
    EXPECT_NE(logWithoutTimes(folder).find("Result: Failed\n"), std::string::npos);
    EXPECT_THROW(model.readConfiguration(), Poco::Exception);
}

// A read that finds no open port leaves the rows of the last read.
TEST_F(ConfigurationWriteTest, ReadWithoutOpenPortKeepsTheTable)
{
    setUpModule(KivoProfile::Module5A0);
    model.setIndividualAddress(Target);
    model.setAuthorize(true, KivoModule::AccessKey);
    model.readConfiguration(bus.port());
    const int rows = model.rowCount();
    ASSERT_GT(rows, 0);
    EXPECT_THROW(model.readConfiguration(), Poco::Exception);
    EXPECT_EQ(model.rowCount(), rows);
    EXPECT_EQ(model.device().itemAt(row("Serial Number")).value, kivo->deviceData(11));
}
