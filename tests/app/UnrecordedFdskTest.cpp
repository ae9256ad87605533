// An FDSK that went into a module while its certificate could not be recorded is held like unsaved
// work: the table keeps the only copy of that key, so Read, Generate, an edit of its cell, the
// automatic generation and closing the window each ask first (Export, Discard, Cancel). Export
// saves the certificate and goes on (a cancelled file dialog goes nowhere), Discard goes on and is
// noted in the write log of the chosen folder, Cancel keeps all as it was; once the certificate is
// exported or a later write records it, nothing more is asked. An FDSK the module refused is in
// no module: the box of that write says that the module keeps its earlier FDSK and that no
// certificate was recorded, and nothing is held.
#include "app/device/Certificate.h"
#include "qtsupport/FailOnQtWarning.h"
#include "support/WindowFixture.h"
#include "core/KnxAddressSmallWidget.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>

#include <iterator>
#include <string>

using namespace talvo;
using namespace talvo::test;

namespace {

const Bytes Serial{0x00, 0xFA, 0x01, 0x02, 0x03, 0x05};
const Bytes Fdsk(16, 0x3C);
const Bytes Entered{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
const std::string HeldText
    = "The FDSK in the table went into the module at 1.1.5 (serial number 00-FA-01-02-03-05), and its certificate "
      "was not recorded: no certificate of serial number 00-FA-01-02-03-05 with this key is on record.";

std::string readFile(const QString& path)
{
    Poco::FileInputStream in(path.toStdString());
    std::string text;
    Poco::StreamCopier::copyToString(in, text);
    return text;
}

class UnrecordedFdskTest : public WindowFixture
{
protected:
    // A window on the module, read with its access key, with the serial number and the FDSK ticked
    // to be written (and their automatic options).
    ConfigurationModel& readWithValues(bool busmonitorView = false)
    {
        QDir().mkpath(settingsFolder);
        makeWindow(false, false, busmonitorView);
        openPort();
        child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
        ConfigurationModel& model = window->model();
        model.setAuthorize(true, KivoModule::AccessKey);
        clickRead();
        model.setItemValue(cell(SerialNumberItem, 0).row(), Serial);
        model.setItemValue(cell(FdskItem, 0).row(), Fdsk);
        for (int id : {SerialNumberItem, FdskItem})
            for (int column : {ConfigurationModel::WriteColumn, ConfigurationModel::OptionsColumn})
                model.setData(cell(id, column), Qt::Checked, Qt::CheckStateRole);
        return model;
    }

    // The FDSK written into the module without a log folder: its certificate is on record nowhere.
    ConfigurationModel& holdUnrecordedFdsk(bool busmonitorView = false)
    {
        ConfigurationModel& model = readWithValues(busmonitorView);
        clickWrite();
        EXPECT_EQ(kivo->fdsk(), Fdsk);
        EXPECT_EQ(dialogs.dialogs().size(), 1u);
        EXPECT_EQ(dialogs.dialogs().back().title, "Write log");
        return model;
    }

    QModelIndex cell(int id, int column) const
    {
        return window->model().index(static_cast<int>(window->model().device().rowOfItem(id)), column);
    }

    Bytes tableFdsk() const { return window->model().device().itemById(FdskItem).value; }

    // The box that asks for the held FDSK.
    void expectAsked(const RecordedDialog& box, const std::string& action) const
    {
        EXPECT_EQ(box.kind, "ask");
        EXPECT_EQ(box.title.toStdString(), "FDSK certificate");
        EXPECT_EQ(box.text.toStdString(), HeldText);
        EXPECT_EQ(box.informativeText.toStdString(), action + " Export its certificate first, or discard it?");
        EXPECT_EQ(box.buttonTexts.value(QMessageBox::Save).toStdString(), "Export");
    }

    QtWarningsFail warningsFail;
};

// Each action that drops or replaces the held FDSK in the table, as the user starts it.
class EveryDroppingAction : public UnrecordedFdskTest, public ::testing::WithParamInterface<int>
{
public:
    void read() { clickRead(); }
    void generate() { window->tableViewClicked(cell(FdskItem, ConfigurationModel::CommandColumn)); }
    // The box of an edit comes from the event queue: the edit ends while its editor loses the focus.
    void edit()
    {
        window->model().setData(cell(FdskItem, ConfigurationModel::ValueColumn),
            "10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 0F");
        QCoreApplication::processEvents();
    }
    void generateAfterWrite() { window->model().autoGenerate({"FDSK"}); }
};

struct DroppingAction
{
    const char* name;
    const char* says;
    void (EveryDroppingAction::*run)();
    // Whether the action went ahead: the table's FDSK is no longer the held one.
    bool (*done)(const Bytes& fdsk);
};

const DroppingAction DroppingActions[] = {
    {"Read", "Reading the module replaces it in the table.", &EveryDroppingAction::read,
        [](const Bytes& fdsk) { return fdsk.empty(); }},
    {"Generate", "Generate replaces it in the table.", &EveryDroppingAction::generate,
        [](const Bytes& fdsk) { return fdsk.size() == 16 && fdsk != Fdsk; }},
    {"Edit", "The edit replaces it in the table.", &EveryDroppingAction::edit,
        [](const Bytes& fdsk) { return fdsk == Entered; }},
    {"GenerateAfterWrite", "Generate after the write replaces it in the table.",
        &EveryDroppingAction::generateAfterWrite, [](const Bytes& fdsk) { return fdsk.size() == 16 && fdsk != Fdsk; }},
};

// Cancel, and Export whose file dialog is cancelled, keep the FDSK in the table; Export with a file
// saves the certificate of the module that holds the FDSK and lets the action go ahead; the next
// action asks nothing.
TEST_P(EveryDroppingAction, AsksFirstAndGoesAheadOnlyOnceTheCertificateIsExported)
{
    const DroppingAction& action = DroppingActions[GetParam()];
    holdUnrecordedFdsk();
    const QString file = settingsFolder + "/certificate.svg";

    dialogs.answer(QMessageBox::Cancel);
    (this->*action.run)();
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    expectAsked(dialogs.dialogs()[1], action.says);
    EXPECT_EQ(tableFdsk(), Fdsk);

    dialogs.answer(QMessageBox::Save);
    (this->*action.run)();
    ASSERT_EQ(dialogs.dialogs().size(), 4u);
    expectAsked(dialogs.dialogs()[2], action.says);
    EXPECT_EQ(dialogs.dialogs()[3].kind, "save");
    EXPECT_TRUE(QRegularExpression("^00-FA-01-02-03-05_\\d{8}-\\d{6}\\.svg$").match(dialogs.dialogs()[3].text).hasMatch())
        << dialogs.dialogs()[3].text.toStdString();
    EXPECT_EQ(tableFdsk(), Fdsk);

    dialogs.answer(QMessageBox::Save);
    dialogs.answerFileName(file);
    (this->*action.run)();
    ASSERT_EQ(dialogs.dialogs().size(), 6u);
    expectAsked(dialogs.dialogs()[4], action.says);
    EXPECT_TRUE(action.done(tableFdsk()));
    EXPECT_EQ(readFile(file), deriveCertificate(Serial, Fdsk).svg);

    (this->*action.run)();
    EXPECT_EQ(dialogs.dialogs().size(), 6u) << dialogs.dialogs().back().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, EveryDroppingAction, ::testing::Range(0, static_cast<int>(std::size(DroppingActions))),
    [](const ::testing::TestParamInfo<int>& info) { return std::string(DroppingActions[info.param].name); });

// The certificate Export of the table's own row counts as much as the box's; so does a later write
// that records the certificate of that FDSK in the log folder (into the same module again, on the
// user's word). Then a Read asks nothing.
TEST_F(UnrecordedFdskTest, AnExportedOrRecordedCertificateEndsTheQuestions)
{
    ConfigurationModel& model = holdUnrecordedFdsk();
    const auto readCancelled = [this] {
        dialogs.answer(QMessageBox::Cancel);
        clickRead();
        ASSERT_FALSE(tableFdsk().empty());
        expectAsked(dialogs.dialogs().back(), "Reading the module replaces it in the table.");
    };
    readCancelled();
    dialogs.answerFileName(settingsFolder + "/certificate.svg");
    window->tableViewClicked(cell(CertificateItem, ConfigurationModel::CommandColumn));
    ASSERT_EQ(dialogs.dialogs().size(), 3u);
    EXPECT_EQ(dialogs.dialogs()[2].kind, "save");
    clickRead();
    EXPECT_EQ(dialogs.dialogs().size(), 3u) << dialogs.dialogs().back().text.toStdString();
    EXPECT_TRUE(tableFdsk().empty());

    // Written again without a log folder, then once more into the same module with one.
    model.setItemValue(cell(SerialNumberItem, 0).row(), Serial);
    model.setItemValue(cell(FdskItem, 0).row(), Fdsk);
    for (int id : {SerialNumberItem, FdskItem})
        model.setWriteChecked(model.device().itemById(id).name, true);
    dialogs.answer(QMessageBox::Yes);
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 5u);
    EXPECT_EQ(dialogs.dialogs()[4].title, "Write log");
    readCancelled();
    child<QLineEdit>("editLogFolder")->setText(settingsFolder + "/log");
    dialogs.answer(QMessageBox::Yes);
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 7u) << dialogs.dialogs().back().text.toStdString();
    EXPECT_EQ(dialogs.dialogs()[6].kind, "ask");
    EXPECT_EQ(QDir(settingsFolder + "/log/images").entryList(QDir::Files).size(), 1);
    clickRead();
    EXPECT_EQ(dialogs.dialogs().size(), 7u) << dialogs.dialogs().back().text.toStdString();
    EXPECT_TRUE(tableFdsk().empty());
}

// The FDSK written without a log folder, one chosen afterwards: Read asks, and Discard reads on and
// notes in that folder's write log which module's FDSK left the table with its certificate not
// recorded (never the key itself).
TEST_F(UnrecordedFdskTest, ADiscardIsNotedInTheWriteLog)
{
    holdUnrecordedFdsk();
    const QString folder = settingsFolder + "/log";
    child<QLineEdit>("editLogFolder")->setText(folder);

    dialogs.answer(QMessageBox::Discard);
    clickRead();
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    expectAsked(dialogs.dialogs()[1], "Reading the module replaces it in the table.");
    EXPECT_TRUE(tableFdsk().empty());
    const std::string log = readFile(folder + "/logfile.txt");
    const std::string discarded = ": FDSK discarded from the table: it went into the module at 1.1.5 (serial "
                                  "number 00-FA-01-02-03-05), and its certificate was not recorded.\n";
    EXPECT_NE(log.find(discarded), std::string::npos) << log;
    EXPECT_EQ(log.find("3C 3C"), std::string::npos) << log;
    clickRead();
    EXPECT_EQ(dialogs.dialogs().size(), 2u);
}

// Closing the window asks too: Cancel, or an Export whose file dialog is cancelled, keeps the
// window open and the ports as they were.
TEST_F(UnrecordedFdskTest, ClosingTheWindowAsksFirst)
{
    holdUnrecordedFdsk();
    window->show();
    QSignalSpy shutdown(qcl::MultiAccessPortManager::instance(), &qcl::MultiAccessPortManager::startShutdown);
    dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    dialogs.answer(QMessageBox::Save);
    EXPECT_FALSE(window->close());
    ASSERT_EQ(dialogs.dialogs().size(), 4u);
    expectAsked(dialogs.dialogs()[1], "Closing the program drops it.");
    expectAsked(dialogs.dialogs()[2], "Closing the program drops it.");
    EXPECT_EQ(dialogs.dialogs()[3].kind, "save");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(shutdown.isEmpty());
    EXPECT_EQ(tableFdsk(), Fdsk);
}

// With a recording not saved, closing asks for the recording first and for the held FDSK last, so
// that its Discard stands only for a close that goes ahead: Cancel at the recording's box asks
// nothing of the FDSK; Discard there and Cancel at the FDSK's box keep the window with the FDSK
// still held (the next Read asks).
TEST_F(UnrecordedFdskTest, ClosingAsksForTheRecordingBeforeTheFdsk)
{
    holdUnrecordedFdsk(true);
    window->show();
    auto* page = window->findChild<qcl::BusMonitorPage*>();
    ASSERT_NE(page, nullptr);
    page->model()->setModified(true);

    dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[1].text.toStdString(),
        "The document has been modified.\nDo you want to save your changes?");

    dialogs.answer(QMessageBox::Discard);
    dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    ASSERT_EQ(dialogs.dialogs().size(), 4u);
    EXPECT_EQ(dialogs.dialogs()[2].kind, "warning");
    expectAsked(dialogs.dialogs()[3], "Closing the program drops it.");
    EXPECT_TRUE(window->isVisible());

    dialogs.answer(QMessageBox::Cancel);
    clickRead();
    ASSERT_EQ(dialogs.dialogs().size(), 5u);
    expectAsked(dialogs.dialogs()[4], "Reading the module replaces it in the table.");
    EXPECT_EQ(tableFdsk(), Fdsk);
}

// The module refuses the FDSK (its FDSK locked, return code 0xF3), written with the serial number or
// alone: the box says, beside the hint, that the module keeps its earlier FDSK and that no
// certificate was recorded; nothing is held, so a Read asks nothing.
TEST_F(UnrecordedFdskTest, TheBoxOfARefusedFdskSaysWhatTheModuleKeeps)
{
    for (bool withSerialNumber : {false, true}) {
        SCOPED_TRACE(withSerialNumber ? "with the serial number" : "alone");
        if (!window)
            readWithValues();
        ConfigurationModel& model = window->model();
        model.setItemValue(cell(SerialNumberItem, 0).row(), Serial);
        model.setItemValue(cell(FdskItem, 0).row(), Fdsk);
        model.setWriteChecked("Serial Number", withSerialNumber);
        model.setWriteChecked("FDSK", true);
        kivo->setFdskReturnCode(0xF3);
        const std::size_t before = dialogs.dialogs().size();
        clickWrite();
        ASSERT_EQ(dialogs.dialogs().size(), before + 1);
        const QString box = dialogs.dialogs().back().text;
        EXPECT_EQ(dialogs.dialogs().back().title, "Exception");
        EXPECT_TRUE(box.startsWith("Write stopped: \"FDSK\" not written: ")) << box.toStdString();
        EXPECT_TRUE(box.contains("\nMaybe wrong key or some properties are read only\nNo certificate: no FDSK went "
                                 "into this module, which keeps its earlier FDSK."))
            << box.toStdString();
        EXPECT_EQ(kivo->fdsk(), Bytes(16, 0x5A));
        clickRead();
        EXPECT_EQ(dialogs.dialogs().size(), before + 1);
    }
}

}  // namespace
