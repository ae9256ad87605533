// The main window's device commands as a user meets them: the window stays alive while a slow
// module answers (the GUI thread keeps handling its timers, the progress moves, the bus monitor
// records), one procedure runs at a time (Escape does not end it, other commands are refused), a
// port that closes during a command ends it at once with a message that says so, and any exception
// of a command, also one that is no Poco exception, ends in the box.
#include "app/device/Certificate.h"
#include "app/device/ProcedureExceptions.h"
#include "core/KnxAddressSmallWidget.h"
#include "qtsupport/FailOnQtWarning.h"
#include "support/FileSizeLimit.h"
#include "support/WindowFixture.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace talvo;
using namespace talvo::test;

namespace {

// Each answer of the module a second late: a read takes about ten seconds.
constexpr std::chrono::milliseconds SlowAnswer{1000};

class MainWindowCommandsTest : public WindowFixture
{
protected:
    void slowModule()
    {
        Faults faults;
        faults.answerDelay = SlowAnswer;
        module.setFaults(faults);
    }

    void aimAtModule() { child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target); }

    // A window on the module, read with its access key; set to write a new access key too when one
    // is given.
    ConfigurationModel& readAuthorised(std::optional<unsigned int> newKey = std::nullopt)
    {
        makeWindow();
        openPort();
        aimAtModule();
        ConfigurationModel& model = window->model();
        model.setAuthorize(true, KivoModule::AccessKey);
        if (newKey)
            model.setNewKey(true, *newKey);
        clickRead();
        return model;
    }

    // A cell of the row with the id.
    QModelIndex cell(int id, int column) const
    {
        return window->model().index(static_cast<int>(window->model().device().rowOfItem(id)), column);
    }

    // Runs the action once, from the event loop, while the command's progress dialog is up and the
    // module has received a request with the APCI; ranDuringCommand then tells that it ran.
    void onceDuringCommand(unsigned short apci, const std::function<void(QProgressDialog&)>& action)
    {
        duringCommand.setInterval(10);
        QObject::connect(&duringCommand, &QTimer::timeout, [this, apci, action] {
            auto* progress = window->findChild<QProgressDialog*>();
            if (!progress || !progress->isVisible() || received(apci) == 0)
                return;
            duringCommand.stop();
            ranDuringCommand = true;
            action(*progress);
        });
        duringCommand.start();
    }

    QtWarningsFail warningsFail;
    QTimer duringCommand;
    bool ranDuringCommand = false;
};

// The GUI thread never waits for the module. Each answer comes a second late: a GUI thread that
// waited for one, at whatever step and whether the progress dialog is up yet or not, would handle
// none of its timer's ticks (every 10 ms) in that second. So every answer's wait must see ticks,
// and while the dialog is up no two ticks may be half a second apart (the half second leaves room
// for a loaded machine). The progress dialog moves past the 40 % it starts with.
TEST_F(MainWindowCommandsTest, TheWindowStaysAliveDuringASlowRead)
{
    using Clock = std::chrono::steady_clock;
    makeWindow();
    openPort();
    aimAtModule();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // When each answer leaves the module, a second after its request came in.
    std::mutex answersLock;
    std::vector<Clock::time_point> answers;
    Faults faults;
    faults.answerDelay = SlowAnswer;
    faults.tamperAnswer = [&](std::vector<unsigned char>&) {
        const std::lock_guard<std::mutex> guard(answersLock);
        answers.push_back(Clock::now());
        return true;
    };
    module.setFaults(faults);

    // Every tick of the command, the longest time between two of them while the progress dialog is
    // shown, and the progress values seen.
    std::vector<Clock::time_point> ticked;
    Clock::time_point lastShownTick;
    bool shownBefore = false;
    Clock::duration longestGap{};
    int ticksDuringRead = 0;
    QSet<int> progressValues;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        ticked.push_back(now);
        auto* progress = window->findChild<QProgressDialog*>();
        if (!progress || !progress->isVisible()) {
            shownBefore = false;
            return;
        }
        if (shownBefore)
            longestGap = std::max(longestGap, now - lastShownTick);
        lastShownTick = now;
        shownBefore = true;
        ++ticksDuringRead;
        progressValues.insert(progress->value());
    });
    const Clock::time_point start = Clock::now();
    ticks.start();
    clickRead();
    ticks.stop();
    module.setFaults({});

    EXPECT_TRUE(dialogs.dialogs().empty()) << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "KNX 5A0.1");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(8000));
    const std::lock_guard<std::mutex> guard(answersLock);
    EXPECT_GE(answers.size(), 8u);
    const auto margin = std::chrono::milliseconds(100);
    for (std::size_t answer = 0; answer < answers.size(); ++answer) {
        const bool alive = std::any_of(ticked.begin(), ticked.end(), [&](Clock::time_point tick) {
            return tick > answers[answer] - SlowAnswer + margin && tick < answers[answer] - margin;
        });
        EXPECT_TRUE(alive) << "the GUI thread waited for answer " << answer;
    }
    EXPECT_GT(ticksDuringRead, 50);
    EXPECT_LT(longestGap, SlowAnswer / 2);
    const bool moved = std::any_of(progressValues.begin(), progressValues.end(), [](int value) {
        return value > 40 && value < 100;
    });
    EXPECT_TRUE(moved) << progressValues.size();
}

// Escape and closing the progress dialog leave a running read alone, and every command asked for
// meanwhile is refused, by menu, shortcut, button or slot; the port tool bar and the port dock
// are off too. The module sees one read.
TEST_F(MainWindowCommandsTest, EscapeDuringAReadStartsNoSecondProcedure)
{
    makeWindow();
    openPort();
    aimAtModule();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Faults faults;
    faults.answerDelay = std::chrono::milliseconds(200);
    module.setFaults(faults);
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("accessPortConfig_"));
    auto* toolBar = window->findChild<qcl::AccessPortButtonBar*>();
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(toolBar, nullptr);

    bool stayedUp = false;
    QStringList enabledMeanwhile;
    onceDuringCommand(apci::DescriptorRead, [&](QProgressDialog& progress) {
        // The keys and clicks go through the platform, as a user's do.
        QTest::keyClick(progress.windowHandle(), Qt::Key_Escape);
        progress.close();
        stayedUp = progress.isVisible();
        for (const char* entry : {"Read", "Write"})
            if (menuEntry(entry)->isEnabled())
                enabledMeanwhile << entry;
        for (QWidget* control : {static_cast<QWidget*>(child<QPushButton>("read")),
                                 static_cast<QWidget*>(child<QPushButton>("readIndividualAddress")),
                                 static_cast<QWidget*>(dock), static_cast<QWidget*>(toolBar)})
            if (control->isEnabled())
                enabledMeanwhile << control->objectName();
        menuEntry("Read")->trigger();
        QTest::keyClick(window->windowHandle(), Qt::Key_F9);
        QPushButton* read = child<QPushButton>("read");
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          read->mapTo(window.get(), read->rect().center()));
        window->readConfiguration();
        window->write();
        window->on_readIndividualAddress_clicked();
    });
    clickRead();

    ASSERT_TRUE(ranDuringCommand);
    EXPECT_TRUE(stayedUp);
    EXPECT_TRUE(enabledMeanwhile.isEmpty()) << enabledMeanwhile.join(", ").toStdString();
    EXPECT_TRUE(dialogs.dialogs().empty()) << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(received(apci::DescriptorRead), 1u);
    EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "KNX 5A0.1");
    EXPECT_FALSE(window->findChild<QProgressDialog*>());
    EXPECT_TRUE(menuEntry("Read")->isEnabled());
    EXPECT_TRUE(menuEntry("Write")->isEnabled());
    EXPECT_TRUE(dock->isEnabled());
    EXPECT_TRUE(toolBar->isEnabled());
}

// The bus monitor dock records the read's telegrams while the read runs.
TEST_F(MainWindowCommandsTest, TheBusMonitorRecordsDuringARead)
{
    makeWindow(false, false, true);
    openPort();
    aimAtModule();
    window->show();
    qcl::BusMonitorModel* recording = window->findChild<qcl::BusMonitorPage*>()->model();
    Faults faults;
    faults.answerDelay = std::chrono::milliseconds(300);
    module.setFaults(faults);
    int recordedDuringRead = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (auto* progress = window->findChild<QProgressDialog*>(); progress && progress->isVisible())
            recordedDuringRead = recording->rowCount();
    });
    ticks.start();
    clickRead();
    EXPECT_TRUE(dialogs.dialogs().empty()) << dialogs.dialogs()[0].text.toStdString();
    EXPECT_GT(recordedDuringRead, 10);
}

// The interface goes while a read waits for the module: the command ends within a second and says
// that the connection to the interface was lost, and nothing more (what the read met after the loss
// tells nothing about the module). Opened again, the port serves the next read.
TEST_F(MainWindowCommandsTest, APortThatClosesDuringACommandEndsItAtOnce)
{
    makeWindow();
    openPort();
    aimAtModule();
    slowModule();
    QElapsedTimer sinceClose;
    QTimer::singleShot(2500, [&] {
        sinceClose.start();
        bus.port()->close();
    });
    clickRead();
    ASSERT_TRUE(sinceClose.isValid());
    EXPECT_LE(sinceClose.elapsed(), 1000);
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    EXPECT_EQ(dialogs.dialogs()[0].text.toStdString(),
              "Connection to the interface lost: " + bus.port()->getDescription());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->centralWidget()->isEnabled(); }));

    module.setFaults({});
    qcl::MultiAccessPortManager::instance()->open(portId);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->centralWidget()->isEnabled(); }));
    clickRead();
    EXPECT_EQ(dialogs.dialogs().size(), 1u) << dialogs.dialogs().back().text.toStdString();
    EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "KNX 5A0.1");
}

// The interface goes while a write waits for the module's answer to its first item: the box tells
// the loss and the write's record (the item it stopped at, nothing written before it), and no line
// about a module that did not answer.
TEST_F(MainWindowCommandsTest, AWriteCutShortByTheLossKeepsItsRecord)
{
    makeWindow();
    openPort();
    aimAtModule();
    clickRead();
    auto& model = window->model();
    const std::size_t row = model.device().rowOfItem(SerialNumberItem);
    model.setItemValue(static_cast<int>(row), {0x00, 0xFA, 0x01, 0x02, 0x03, 0x05});
    model.setWriteChecked(model.device().getItems()[row].name, true);
    slowModule();
    QTimer lose;
    lose.setInterval(10);
    QObject::connect(&lose, &QTimer::timeout, [&] {
        if (received(apci::PropertyWrite) > 0) {
            lose.stop();
            bus.port()->close();
        }
    });
    lose.start();
    clickWrite();

    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    const QStringList lines = dialogs.dialogs()[0].text.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), "Connection to the interface lost: " + bus.port()->getDescription());
    EXPECT_TRUE(lines[1].startsWith("Write stopped: \"Serial Number\"")) << lines[1].toStdString();
    EXPECT_FALSE(dialogs.dialogs()[0].text.contains("No answer from device")) << lines.join('|').toStdString();
}

// The module does not answer the serial number read before a write, and the idle connection on
// which the write was authorised ends: the box says so and names the module that did not answer,
// with no word of a wrong key (the key was right); nothing is written.
TEST_F(MainWindowCommandsTest, TheBoxOfAWriteWhoseAuthorisedConnectionEndedSaysWhatHappened)
{
    auto& model = readAuthorised();
    model.setItemValue(cell(SerialNumberItem, 0).row(), {0x00, 0xFA, 0x01, 0x02, 0x03, 0x05});
    model.setWriteChecked(model.device().itemById(SerialNumberItem).name, true);
    loseNextSerialNumberAnswer();

    clickWrite();

    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    const QString box = dialogs.dialogs()[0].text;
    EXPECT_TRUE(box.startsWith("Write stopped: \"Serial Number\" not written: Connection to the module ended: the "
                               "module did not answer the serial number read (No response from device), and the "
                               "connection on which the write was authorised has ended")) << box.toStdString();
    EXPECT_TRUE(box.endsWith("\nNo answer from device with individual address 1.1.5")) << box.toStdString();
    EXPECT_FALSE(box.contains("Maybe")) << box.toStdString();
    EXPECT_EQ(kivo->deviceData(11), KivoModule::SerialNumber);
    EXPECT_EQ(received(apci::PropertyWrite), 0u);
}

// A write to a module whose address was set anew since the last read (as for the next module of a
// series): the device field shows the module as soon as the write has identified it, not "<Unknown.
// Not yet read>" until the write ends.
TEST_F(MainWindowCommandsTest, TheDeviceFieldShowsTheModuleTheWriteIdentified)
{
    auto& model = readAuthorised();
    auto* field = child<QLineEdit>("editDeviceName");
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(OtherDevice);
    aimAtModule();
    ASSERT_EQ(field->text(), "<Unknown. Not yet read>");
    model.setItemValue(0, {0x00, 0xFB});
    model.setWriteChecked(model.device().itemAt(0).name, true);
    Faults faults;
    faults.answerDelay = std::chrono::milliseconds(300);
    module.setFaults(faults);
    QString during;
    onceDuringCommand(apci::PropertyWrite, [&](QProgressDialog&) { during = field->text(); });

    clickWrite();

    ASSERT_TRUE(ranDuringCommand);
    EXPECT_TRUE(dialogs.dialogs().empty()) << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(during.toStdString(), "KNX 5A0.1");
    EXPECT_EQ(field->text().toStdString(), "KNX 5A0.1");
}

// A command ends in the box for every kind of exception, and the window goes on.
TEST_F(MainWindowCommandsTest, StandardAndUnknownExceptionsOfACommandEndInTheBox)
{
    makeWindow();
    openPort();
    aimAtModule();
    const std::function<void()> failures[] = {[] { throw std::out_of_range("answer too short"); }, [] { throw 42; }};
    for (const auto& fail : failures) {
        window->model().setProcedureRunner(
            [&fail](const TargetDevice::KnxPortPtr&, const ConfigurationModel::Procedure&) { fail(); });
        clickRead();
    }
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "critical");
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    EXPECT_EQ(dialogs.dialogs()[0].text, "answer too short");
    EXPECT_EQ(dialogs.dialogs()[1].text, "Unknown Exception");
    window->model().setProcedureRunner({});
    clickRead();
    EXPECT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "KNX 5A0.1");
}

// A certificate file that cannot be stored beside a successful write of the FDSK is told in a box
// of its own, which says that the written FDSK stays in the table: the serial number's Increment
// and the FDSK's Generate Random do not run for that write, so the certificate of what the module
// holds can still be exported.
TEST_F(MainWindowCommandsTest, AWrittenFdskThatCouldNotBeRecordedStaysInTheTable)
{
    auto& model = readAuthorised();
    const Bytes serial{0x00, 0xFA, 0x01, 0x02, 0x03, 0x05};
    const Bytes fdsk{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    model.setData(cell(SerialNumberItem, ConfigurationModel::ValueColumn), "00 FA 01 02 03 05");
    model.setData(cell(FdskItem, ConfigurationModel::ValueColumn), "10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 0F");
    for (int id : {SerialNumberItem, FdskItem})
        for (int column : {ConfigurationModel::WriteColumn, ConfigurationModel::OptionsColumn})
            model.setData(cell(id, column), Qt::Checked, Qt::CheckStateRole);
    // A disk that takes the log's lines but not the certificate's file.
    child<QLineEdit>("editLogFolder")->setText(settingsFolder + "/log");
    {
        const FileSizeLimit limit(deriveCertificate(serial, fdsk).svg.size() - 1);
        clickWrite();
    }
    ASSERT_EQ(dialogs.dialogs().size(), 1u) << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(dialogs.dialogs()[0].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[0].title, "Write log");
    EXPECT_TRUE(dialogs.dialogs()[0].text.startsWith("Certificate file not written: "))
        << dialogs.dialogs()[0].text.toStdString();
    EXPECT_TRUE(dialogs.dialogs()[0].text.endsWith(
        "\nThe written FDSK stays in the table, and Increment and Generate did not run: export the certificate of "
        "serial number 00-FA-01-02-03-05 from the table once the log folder is mended."))
        << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(kivo->deviceData(11), serial);
    EXPECT_EQ(kivo->fdsk(), fdsk);
    EXPECT_EQ(cell(SerialNumberItem, ConfigurationModel::ValueColumn).data(), "00 FA 01 02 03 05");
    EXPECT_EQ(model.device().itemById(FdskItem).value, fdsk);
    EXPECT_EQ(cell(CertificateItem, ConfigurationModel::CommandColumn).data(), "Export");
}

// A write that stops once the FDSK went into the module (the answer to the new access key lost):
// beside the box of the failure, a box says that the certificate of the written FDSK was not
// recorded, without a log folder or in one that cannot take it, and how to export it.
TEST_F(MainWindowCommandsTest, AStoppedWriteTellsWhenTheFdskItWroteIsNotRecorded)
{
    auto& model = readAuthorised(0x55667788);
    model.setItemValue(cell(SerialNumberItem, 0).row(), {0x00, 0xFA, 0x01, 0x02, 0x03, 0x05});
    model.setItemValue(cell(FdskItem, 0).row(), Bytes(16, 0x3C));
    for (int id : {SerialNumberItem, FdskItem})
        model.setWriteChecked(model.device().itemById(id).name, true);
    loseAnswers(apci::KeyResponse);
    // No automatic option is ticked: none is named as not run.
    const QString kept = "The written FDSK stays in the table: export the certificate of serial number "
                         "00-FA-01-02-03-05 from the table";

    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    EXPECT_TRUE(dialogs.dialogs()[0].text.startsWith("Write stopped: \"Authorize Key\" may have been written: "))
        << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(dialogs.dialogs()[1].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[1].title, "Write log");
    EXPECT_EQ(dialogs.dialogs()[1].text, "Certificate not recorded: no log folder is chosen.\n" + kept + ".");

    // A disk that takes the log's lines but not the certificate's file; the same values into the
    // same module on the user's word.
    const QString folder = settingsFolder + "/log";
    child<QLineEdit>("editLogFolder")->setText(folder);
    module.setKey(1, KivoModule::AccessKey);
    dialogs.answer(QMessageBox::Yes);
    {
        const FileSizeLimit limit(deriveCertificate({0x00, 0xFA, 0x01, 0x02, 0x03, 0x05}, Bytes(16, 0x3C)).svg.size() - 1);
        clickWrite();
    }
    ASSERT_EQ(dialogs.dialogs().size(), 5u);
    EXPECT_EQ(dialogs.dialogs()[2].kind, "ask");
    EXPECT_EQ(dialogs.dialogs()[4].title, "Write log");
    EXPECT_TRUE(dialogs.dialogs()[4].text.startsWith("Certificate file not written: "))
        << dialogs.dialogs()[4].text.toStdString();
    EXPECT_TRUE(dialogs.dialogs()[4].text.endsWith("File too large.\n" + kept + " once the log folder is mended."))
        << dialogs.dialogs()[4].text.toStdString();
    EXPECT_EQ(model.device().itemById(FdskItem).value, Bytes(16, 0x3C));
}

// Modules written in a row with Increment and Generate, the first one's answer to the new access
// key lost: the box says that Increment and Generate did not run and that the table still holds
// what went into that module. The next Write asks first, into another module as into the one that
// holds them: No writes nothing, and a box says so and why; Yes writes them, and then the options
// run.
TEST_F(MainWindowCommandsTest, WhatAStoppedWriteLeftInTheTableGoesIntoNoModuleAgainUnasked)
{
    auto& model = readAuthorised(0x55667788);
    child<QLineEdit>("editLogFolder")->setText(settingsFolder + "/log");
    const Bytes serial{0x00, 0xFA, 0x01, 0x02, 0x03, 0x05};
    const Bytes fdsk(16, 0x3C);
    model.setItemValue(cell(SerialNumberItem, 0).row(), serial);
    model.setItemValue(cell(FdskItem, 0).row(), fdsk);
    for (int id : {SerialNumberItem, FdskItem})
        for (int column : {ConfigurationModel::WriteColumn, ConfigurationModel::OptionsColumn})
            model.setData(cell(id, column), Qt::Checked, Qt::CheckStateRole);
    loseAnswers(apci::KeyResponse);

    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    EXPECT_TRUE(dialogs.dialogs()[0].text.startsWith("Write stopped: \"Authorize Key\" may have been written: "))
        << dialogs.dialogs()[0].text.toStdString();
    EXPECT_TRUE(dialogs.dialogs()[0].text.endsWith(
        "\nIncrement and Generate did not run: the table still holds the serial number 00-FA-01-02-03-05 and the "
        "FDSK written into this module."))
        << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(model.device().itemById(SerialNumberItem).value, serial);
    EXPECT_EQ(model.device().itemById(FdskItem).value, fdsk);

    // The next module on the line, fresh from the box.
    SimulatedModule next(Target);
    const KivoModule nextKivo(next, KivoProfile::Module5A0);
    bus.detach(module);
    bus.attach(next);
    dialogs.answer(QMessageBox::No);
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 3u);
    EXPECT_EQ(dialogs.dialogs()[1].kind, "ask");
    EXPECT_TRUE(dialogs.dialogs()[1].text.startsWith(
        "The serial number 00-FA-01-02-03-05 and the FDSK in the table went into a module before:\n"))
        << dialogs.dialogs()[1].text.toStdString();
    EXPECT_TRUE(dialogs.dialogs()[1].text.endsWith(
        ", the module at 1.1.5 that held serial number 00-FA-01-02-03-04 before: the serial number and the FDSK "
        "written.\nEither this module is the one written before, whose earlier certificate no longer says what it "
        "holds once this FDSK goes in, or two modules share serial number 00-FA-01-02-03-05; the program cannot tell "
        "which."))
        << dialogs.dialogs()[1].text.toStdString();
    EXPECT_EQ(dialogs.dialogs()[2].kind, "information");
    EXPECT_EQ(dialogs.dialogs()[2].title, "Write");
    EXPECT_EQ(dialogs.dialogs()[2].text.toStdString(),
        "Nothing was written: the serial number 00-FA-01-02-03-05 and the FDSK in the table went into a module "
        "before, and writing them into this module was not confirmed.");
    EXPECT_EQ(nextKivo.deviceData(11), KivoModule::SerialNumber);
    EXPECT_EQ(nextKivo.fdsk(), Bytes(16, 0x5A));
    EXPECT_EQ(next.getKey(1), KivoModule::AccessKey);
    EXPECT_EQ(model.device().itemById(SerialNumberItem).value, serial);

    // The module that holds them again, its key as before and its answers no longer lost: asked too.
    bus.detach(next);
    bus.attach(module);
    module.setFaults({});
    module.setKey(1, KivoModule::AccessKey);
    dialogs.answer(QMessageBox::Yes);
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 4u) << dialogs.dialogs().back().text.toStdString();
    EXPECT_EQ(dialogs.dialogs()[3].kind, "ask");
    EXPECT_EQ(kivo->deviceData(11), serial);
    EXPECT_EQ(kivo->fdsk(), fdsk);
    EXPECT_EQ(model.device().itemById(SerialNumberItem).value, (Bytes{0x00, 0xFA, 0x01, 0x02, 0x03, 0x06}));
    EXPECT_NE(model.device().itemById(FdskItem).value, fdsk);
}

// The window system's close of the main window during a write reaches it (no modal dialog makes
// Qt drop it) and is refused: the progress dialog says that the window stays open until the write
// has ended, the write goes on to its end, and nothing shuts down. Meanwhile the user's clicks and
// keys do not reach the window.
TEST_F(MainWindowCommandsTest, AClosedWindowStaysOpenUntilTheWriteHasEndedAndSaysSo)
{
    auto& model = readAuthorised();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const Bytes serial{0x00, 0xFA, 0x01, 0x02, 0x03, 0x05};
    model.setItemValue(cell(SerialNumberItem, 0).row(), serial);
    model.setWriteChecked(model.device().itemById(SerialNumberItem).name, true);
    Faults faults;
    faults.answerDelay = std::chrono::milliseconds(300);
    module.setFaults(faults);
    QSignalSpy shutdown(qcl::MultiAccessPortManager::instance(), &qcl::MultiAccessPortManager::startShutdown);
    auto* useAuthorize = child<QCheckBox>("useAuthorize");

    bool closeAccepted = true;
    bool blockedByModal = true;
    QString label;
    onceDuringCommand(apci::PropertyWrite, [&](QProgressDialog& progress) {
        // Qt hands the window system's close to a window only when no modal window blocks it.
        blockedByModal = QGuiApplication::modalWindow() != nullptr;
        QCloseEvent event;
        QCoreApplication::sendEvent(window->windowHandle(), &event);
        closeAccepted = event.isAccepted();
        label = progress.labelText();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          useAuthorize->mapTo(window.get(), useAuthorize->rect().center()));
        QTest::keyClick(window->windowHandle(), Qt::Key_F9);
    });
    clickWrite();

    ASSERT_TRUE(ranDuringCommand);
    EXPECT_FALSE(blockedByModal);
    EXPECT_FALSE(closeAccepted);
    EXPECT_EQ(label, "Writing Configuration\nThe window stays open until this has ended.");
    EXPECT_TRUE(dialogs.dialogs().empty()) << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(kivo->deviceData(11), serial);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(shutdown.isEmpty());
    EXPECT_FALSE(useAuthorize->isChecked());
    EXPECT_EQ(received(apci::DescriptorRead), 2u);
}

}  // namespace
