// The main window over a simulated module: enabling by the port manager, reading and writing, the
// keys, the FDSK-lock caution, the programming-mode address, table navigation, the docks, the help
// and tool commands (closing: window_close/).
#include "app/BusMonitorView.h"
#include "app/DeviceName.h"
#include "app/WindowSettings.h"
#include "core/KeyEdit.h"
#include "core/KnxAddressEdit.h"
#include "core/KnxAddressSmallWidget.h"
#include "core/ToolDialog.h"
#include "qtsupport/FailOnQtWarning.h"
#include "services/KeyWrite.h"
#include "services/ServicePort.h"
#include "support/WindowFixture.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Exception.h>
#include <Poco/TemporaryFile.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QToolButton>
#include <QTest>

#include <sys/stat.h>

using namespace talvo;
using namespace talvo::test;

namespace {

// Drives the main window like a user against a simulated KIVO module on a simulated bus, and
// checks the window's helpers for geometry, settings and device names without a window. Most tests
// follow one order: makeWindow, openPort to enable the window, set the module's address, clickRead
// to fill the configuration model, then edit Value and Write cells and clickWrite. Message boxes
// and file dialogs go to the fixture's dialog recorder: canned answers are set before the action
// that raises them, and the tests check the recorded list by count, kind, title and text. The
// helpers below bundle the setups that several tests repeat: typing an access key, reading with a
// new key to write, and choosing the FDSK lock.
class MainWindowTest : public WindowFixture
{
protected:
    // The table's current index; the focus tests compare it with cells of column 1, the Value
    // column.
    QModelIndex current() const { return child<QTableView>("tableView")->currentIndex(); }
    // Row count of the configuration model, used to find the last row of the table.
    int rows() const { return window->model().rowCount(); }

    // Ticks "Use authorize", types the key and moves the focus on, as a user does.
    void enterAccessKey(const char* hex)
    {
        // A real click on the box rather than setChecked; the key field's own enabled state
        // follows this box, as the masking test shows when it unticks it.
        QTest::mouseClick(child<QCheckBox>("useAuthorize"), Qt::LeftButton);
        auto* key = child<qcl::KeyEdit>("authorizeKey");
        // The field needs the focus for the typed keys to land in it, which is why callers
        // activate the window first.
        key->setFocus();
        QTest::keyClicks(key, hex);
        // The Tab moves the focus on, and only then does the typed key reach the model.
        QTest::keyClick(key, Qt::Key_Tab);
    }

    // A window on the open port reads the module with the access key, "Write new key" ticked.
    void readWithANewKeyToWrite()
    {
        // Activation comes before typing the key, since keyClicks on an inactive window would not
        // reach the focused field.
        makeWindow();
        openPort();
        activate();
        child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
        enterAccessKey("11223344");
        // writesNewKey is true only while both "Use authorize" and this box are ticked, so the
        // order here (authorize first, then this) matters.
        QTest::mouseClick(child<QCheckBox>("writeNewKey"), Qt::LeftButton);
        ASSERT_TRUE(window->model().device().writesNewKey());
        clickRead();
    }

    // Finds a cell by item id through rowOfItem, so tests do not depend on where an item sits in
    // the table; the cast is needed because rowOfItem does not return an int.
    QModelIndex cell(int id, int column) const
    {
        return window->model().index(static_cast<int>(window->model().device().rowOfItem(id)), column);
    }

    // Reads the module with its access key, types an FDSK, chooses the lock and ticks both for writing
    // (with a log folder, which records the FDSK).
    void readAndChooseTheLock()
    {
        makeWindow();
        openPort();
        // The folder lies under the fixture's settingsFolder, so nothing is logged outside the
        // test's own files.
        child<QLineEdit>("editLogFolder")->setText(settingsFolder + "/log");
        child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
        // Authorisation is set on the model directly, without typing, since these tests do not
        // exercise the key field.
        window->model().setAuthorize(true, KivoModule::AccessKey);
        clickRead();
        auto& model = window->model();
        // Sixteen hex bytes, the full FDSK; the later check compares the module's FDSK with this
        // value.
        model.setData(cell(FdskItem, ConfigurationModel::ValueColumn),
                      "10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 0F");
        // Value 1 chooses the lock; after a locking write a new read shows this row as "01
        // (Locked)".
        model.setData(cell(FdskLockStateItem, ConfigurationModel::ValueColumn), 1);
        // Both rows ticked for writing make this a write that locks, which is what brings up the
        // caution.
        for (int id : {FdskItem, FdskLockStateItem})
            model.setData(cell(id, ConfigurationModel::WriteColumn), Qt::Checked, Qt::CheckStateRole);
    }

    void activate()
    {
        // qWaitForWindowActive returns false if the window never becomes active, and the ASSERT
        // then stops the calling test instead of letting key clicks go nowhere.
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QtWarningsFail warningsFail;
};

TEST_F(MainWindowTest, FirstStartIsDisabledWithEveryDockHidden)
{
    makeWindow();
    // With no saved geometry the window takes its own size, the same 1165 x 483 the fresh widget
    // keeps in the geometry test.
    EXPECT_EQ(window->size(), QSize(1165, 483));
    EXPECT_EQ(window->windowTitle(), "Talvo - Customize Tool for KIVO Module");
    // No port is open yet, so the whole central widget is disabled, not just Read and Write.
    EXPECT_FALSE(window->centralWidget()->isEnabled());
    EXPECT_FALSE(menuEntry("Read")->isEnabled());
    EXPECT_FALSE(menuEntry("Write")->isEnabled());
    EXPECT_EQ(child<QPushButton>("read")->text(), "&Read [F9]");
    EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "<Unknown. Not yet read>");
    // The address the model starts with before any read or entry.
    EXPECT_EQ(window->model().device().getIndividualAddress(), 0xFFFF);
    // With default arguments makeWindow builds neither the Logger nor the Busmonitor dock, so the
    // View menu holds only the configuration dock.
    EXPECT_EQ(viewMenu(), QStringList({"Access Port Configuration"}));
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        EXPECT_TRUE(dock->isHidden()) << dock->windowTitle().toStdString();
    auto* bar = window->findChild<qcl::AccessPortButtonBar*>();
    ASSERT_NE(bar, nullptr);
    // The access port bar is a tool bar docked on the left.
    EXPECT_EQ(window->toolBarArea(bar), Qt::LeftToolBarArea);
    // Authorisation is off at start; the 16 zero bytes of the production key are passed.
    EXPECT_FALSE(window->model().useAuthorize());
    // Nothing is asked or reported on first start.
    EXPECT_TRUE(dialogs.dialogs().empty());
}

// Only the open port enables the window; Write waits for rows; closing disables all again.
TEST_F(MainWindowTest, TheOpenPortEnablesReadAndRowsEnableWrite)
{
    makeWindow();
    // Opening the port enables Read alone; Write stays disabled because the model has no rows yet.
    openPort();
    EXPECT_TRUE(menuEntry("Read")->isEnabled());
    EXPECT_FALSE(menuEntry("Write")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("write")->isEnabled());
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
    clickRead();
    EXPECT_TRUE(dialogs.dialogs().empty());
    // A successful read fills rows and raises no box, as checked just above.
    EXPECT_GT(rows(), 0);
    // Module 5A0, variant 1, in the "KNX 5A0.1" form that the DeviceName table below also shows.
    EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "KNX 5A0.1");
    EXPECT_TRUE(menuEntry("Write")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("write")->isEnabled());
    // Closing the port disables Read and Write again even though the rows are still there.
    closePort();
    EXPECT_FALSE(menuEntry("Read")->isEnabled());
    EXPECT_FALSE(menuEntry("Write")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("write")->isEnabled());
}

TEST_F(MainWindowTest, AFailedReadShowsOneBoxAndStillRefreshesTheDeviceName)
{
    // The module is set up to answer as a device the tool does not support, so the read fails at
    // identification.
    setUpModule(KivoProfile::Unidentified);
    makeWindow();
    openPort();
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
    clickRead();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "critical");
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    // The text is the exception's prefix, a line break and the reason.
    EXPECT_EQ(dialogs.dialogs()[0].text, "Exception: \nDevice is not a KNX KIVO Module 5Ax, 5Bx or 5Cx");
    // The device name is refreshed even on failure, to the uncoloured-by-state "Unsupported
    // device" text.
    EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "Unsupported device");
    EXPECT_FALSE(child<QPushButton>("write")->isEnabled());
    // The port is still open, so the window stays usable for another read.
    EXPECT_TRUE(window->centralWidget()->isEnabled());
}

// The typed key reaches the model, first byte most significant, once the focus moves on: the module
// grants access level 1 and the write succeeds.
TEST_F(MainWindowTest, TheTypedAccessKeyAuthorisesTheWrite)
{
    makeWindow();
    openPort();
    activate();
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
    enterAccessKey("11223344");
    // The ticked box is already in the model before the read.
    EXPECT_TRUE(window->model().useAuthorize());
    clickRead();
    auto& model = window->model();
    // Row 1 is asserted to be Manufacturer Data before it is edited, so a change in row order
    // fails here rather than writing the wrong item.
    const QModelIndex data = model.index(1, ConfigurationModel::ValueColumn);
    ASSERT_EQ(model.index(1, 0).data(), "Manufacturer Data");
    model.setData(data, "0A 0B 0C 0D");
    model.setData(model.index(1, ConfigurationModel::WriteColumn), Qt::Checked, Qt::CheckStateRole);
    clickWrite();
    // gtest builds the streamed message only when the expectation fails, and then the list is not
    // empty, so index 0 exists.
    EXPECT_TRUE(dialogs.dialogs().empty()) << dialogs.dialogs()[0].text.toStdString();
    // The written bytes arrive in the module only because the module granted access with the typed
    // key.
    EXPECT_EQ(kivo->deviceData(19), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST_F(MainWindowTest, KeyFieldsAreMaskedUntilRevealedAndANewKeyNeedsBothTicks)
{
    makeWindow();
    auto* authorizeKey = child<qcl::KeyEdit>("authorizeKey");
    auto* newKey = child<qcl::KeyEdit>("newKey");
    // Without a defaults file beside the program: the KNX default key.
    EXPECT_EQ(authorizeKey->byteArray(), QByteArray(4, '\xFF'));
    EXPECT_EQ(newKey->byteArray(), QByteArray(4, '\xFF'));
    // Access keys are four bytes, the OEM production keys sixteen.
    const std::pair<const char*, int> keys[] = {
        {"authorizeKey", 4}, {"newKey", 4}, {"authorizeKeyOemProd", 16}, {"newKeyOemProd", 16}};
    for (const auto& [name, byteCount] : keys) {
        auto* key = child<qcl::KeyEdit>(name);
        EXPECT_EQ(key->byteCount(), byteCount) << name;
        EXPECT_FALSE(key->isRevealed()) << name;
        // Each field is wide enough for its whole key as "DD " per byte, for instance twelve
        // characters for four bytes.
        EXPECT_GE(key->minimumSizeHint().width(),
                  key->fontMetrics().horizontalAdvance(QString("DD ").repeated(byteCount))) << name;
    }
    // Masked: the default key's FF bytes do not show in the field.
    EXPECT_FALSE(authorizeKey->displayText().contains("FF"));
    // The reveal action shows the key as spaced hex bytes.
    authorizeKey->revealAction()->trigger();
    EXPECT_EQ(authorizeKey->displayText(), "FF FF FF FF");

    auto* use = child<QCheckBox>("useAuthorize");
    auto* write = child<QCheckBox>("writeNewKey");
    use->setChecked(true);
    write->setChecked(true);
    // WA_ForceDisabled is set only by the widget's own setEnabled(false), so this sees the field's
    // own state although the whole window is disabled without an open port.
    const auto ownEnabled = [](QWidget* widget) { return !widget->testAttribute(Qt::WA_ForceDisabled); };
    // With both boxes ticked the new key field is enabled and the model will write the new key.
    EXPECT_TRUE(ownEnabled(newKey));
    EXPECT_TRUE(window->model().device().writesNewKey());
    // Unticking "Use authorize" disables the key, the "Write new key" box and the new key field.
    use->setChecked(false);
    EXPECT_FALSE(ownEnabled(authorizeKey));
    EXPECT_FALSE(ownEnabled(write));
    EXPECT_FALSE(ownEnabled(newKey));
    // The "Write new key" box keeps its tick while disabled, yet the model no longer writes a new
    // key.
    EXPECT_TRUE(write->isChecked());
    EXPECT_FALSE(window->model().device().writesNewKey());
}

// A key is taken only whole: a shorter entry in any key field is refused with a box and the field
// keeps its key, so the model goes on with the whole key: the module still grants access with it.
TEST_F(MainWindowTest, NoShortKeyReachesTheModel)
{
    makeWindow();
    openPort();
    activate();
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
    enterAccessKey("11223344");
    // Both write boxes are ticked so that all four key fields are enabled and can take the focus
    // below.
    child<QCheckBox>("writeNewKey")->setChecked(true);
    child<QCheckBox>("writeNewKeyOemProd")->setChecked(true);
    // The production key the model holds before the short entries, to compare with afterwards.
    const Bytes newProductionKey = window->model().device().getNewKeyOemProd();
    ASSERT_EQ(newProductionKey.size(), 16u);
    for (const char* name : {"authorizeKey", "newKey", "authorizeKeyOemProd", "newKeyOemProd"}) {
        auto* key = child<qcl::KeyEdit>(name);
        const QByteArray before = key->byteArray();
        key->setFocus();
        // Typing one digit over the selected key leaves an entry far shorter than the whole key.
        key->selectAll();
        QTest::keyClicks(key, "1");
        QTest::keyClick(key, Qt::Key_Tab);
        // Lets the box raised on leaving the field be recorded before the checks.
        QApplication::processEvents();
        EXPECT_EQ(key->byteArray(), before) << name;
        ASSERT_FALSE(dialogs.dialogs().empty()) << name;
        EXPECT_EQ(dialogs.dialogs().back().title, "Key") << name;
    }
    // One "Key" box per field, four in all, and none for anything else.
    EXPECT_EQ(dialogs.dialogs().size(), 4u);
    EXPECT_EQ(window->model().device().getNewKeyOemProd(), newProductionKey);
    // Unticked so the following write carries no new keys, only the Manufacturer Data row.
    child<QCheckBox>("writeNewKey")->setChecked(false);
    child<QCheckBox>("writeNewKeyOemProd")->setChecked(false);

    clickRead();
    auto& model = window->model();
    ASSERT_EQ(model.index(1, 0).data(), "Manufacturer Data");
    model.setData(model.index(1, ConfigurationModel::ValueColumn), "0A 0B 0C 0D");
    model.setData(model.index(1, ConfigurationModel::WriteColumn), Qt::Checked, Qt::CheckStateRole);
    clickWrite();
    // The write raises no further box, showing the whole access key still in the model was
    // accepted.
    EXPECT_EQ(dialogs.dialogs().size(), 4u) << dialogs.dialogs().back().text.toStdString();
    EXPECT_EQ(kivo->deviceData(19), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
}

// The module address typed as users type it, starting with a click into its first part.
TEST_F(MainWindowTest, TheModuleAddressTakesWhatTheUserTypes)
{
    makeWindow();
    openPort();
    activate();
    auto* address = child<qcl::IndividualAddressSmallWidget>("editIndividualAddress");
    // The focus is elsewhere, as on the port's button that opened the port.
    child<QPushButton>("read")->setFocus();
    // part(1) is the address editor's first part; a click into it is how users start typing.
    QTest::mouseClick(address->addressEdit()->part(1)->lineEdit(), Qt::LeftButton);
    QApplication::processEvents();
    // Each key goes to whichever widget has the focus at that moment, so the focus moving from
    // part to part on "." is exercised too.
    for (const char key : std::string("0.0.2"))
        QTest::keyClick(QApplication::focusWidget(), key);
    // "0.0.2" packs into 0x0002, in the same way as 1.1.5 is 0x1105 in the programming-mode test.
    EXPECT_EQ(address->address(), 0x0002);
    EXPECT_EQ(window->model().device().getIndividualAddress(), 0x0002);
}

// Shown docks ask the window for no more than the room its screen leaves beside the table: the bus
// monitor's page, wider than that, scrolls in its dock. (The offscreen screen here is barely wider
// than the table, so the docks get their smallest room.)
TEST_F(MainWindowTest, ShownDocksTakeOnlyTheRoomTheScreenLeaves)
{
    // The second and third arguments build the Logger and the Busmonitor docks.
    makeWindow(false, true, true);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The window's smallest width with only the table, the baseline for the room left to the
    // docks.
    const int withoutDocks = window->minimumSizeHint().width();
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        if (dock->objectName() != "accessPortConfig_")
            dock->show();
    QApplication::processEvents();
    auto* page = window->findChild<qcl::BusMonitorPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // The page wants more width than the screen leaves, so it must scroll inside its dock to meet
    // the next check.
    EXPECT_GT(page->minimumSizeHint().width(), available.width() - withoutDocks);
    // When the screen is barely wider than the table, up to 100 px beyond the table is still
    // allowed for the docks.
    EXPECT_LE(window->minimumSizeHint().width(), std::max(available.width(), withoutDocks + 100));
}

// A window saved wider than the screen (grown by a wide dock, or on a larger screen) comes back
// within the screen; without a saved geometry it keeps its own.
TEST(WindowSettings, ARestoredGeometryIsKeptWithinTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget saved;
    // Saved 974 px wider than the screen at an offset, so it must be both cut and moved to fit.
    saved.setGeometry(available.left() + 100, available.top() + 50, available.width() + 974, 300);
    QWidget restored;
    restoreGeometryWithinScreen(restored, saved.saveGeometry());
    EXPECT_TRUE(available.contains(restored.geometry())) << restored.width();
    // The width is cut to the screen's width while the height of 300, which already fits, is kept.
    EXPECT_EQ(restored.width(), available.width());
    EXPECT_EQ(restored.height(), 300);

    QWidget fresh;
    fresh.resize(1165, 483);
    // An empty geometry restores nothing; the widget keeps the size it had.
    restoreGeometryWithinScreen(fresh, QByteArray());
    EXPECT_EQ(fresh.size(), QSize(1165, 483));
}

// The frame comes back where it was saved, also at the top edge of the screen, where Qt's own
// restore keeps room for a title bar of its guess and moved the window 20 px down.
TEST(WindowSettings, TheFrameComesBackWhereItWasSaved)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The offsets include the very top and left edges, where a restore could otherwise move the
    // window.
    for (const QPoint& offset : {QPoint(0, 0), QPoint(0, 10), QPoint(30, 0), QPoint(40, 50)}) {
        const QPoint at = available.topLeft() + offset;
        QWidget saved;
        saved.resize(400, 300);
        saved.move(at);
        saved.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&saved));
        // Makes sure the platform placed the saved frame where asked, so a mismatch below is the
        // restore's doing.
        ASSERT_EQ(saved.frameGeometry().topLeft(), at);
        QWidget restored;
        restoreGeometryWithinScreen(restored, saved.saveGeometry());
        restored.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&restored));
        EXPECT_EQ(restored.frameGeometry(), saved.frameGeometry());
        EXPECT_EQ(restored.geometry(), saved.geometry());
    }
    // Bytes that are not a saved geometry give an invalid rectangle rather than a position.
    EXPECT_FALSE(savedFrameGeometry(QByteArray("not a geometry")).isValid());
}

TEST(WindowFittedInto, MovesAndCutsToTheArea)
{
    // A 1600 x 900 area at the origin, against which each case is fitted.
    const QRect area(0, 0, 1600, 900);
    struct Case
    {
        QRect rect;
        QRect fitted;
    };
    // The cases: one that fits stays; 1774 wide at x 100 is cut to 1600 and moved to x 0; at
    // (1200, 700) with 800 x 600 it is moved back to (800, 300), since 1200 + 800 = 2000 exceeds
    // 1600 and 700 + 600 = 1300 exceeds 900; negative positions move to 0; one too large both ways
    // becomes the whole area.
    const Case cases[] = {
        {{10, 20, 800, 600}, {10, 20, 800, 600}},
        {{100, 50, 1774, 700}, {0, 50, 1600, 700}},
        {{1200, 700, 800, 600}, {800, 300, 800, 600}},
        {{-50, -20, 400, 300}, {0, 0, 400, 300}},
        {{-50, -20, 2000, 1000}, {0, 0, 1600, 900}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedInto(c.rect, area), c.fitted);
    // An area that starts at x 1600 moves a rectangle at x 0 into it without changing its size.
    EXPECT_EQ(fittedInto(QRect(0, 0, 100, 100), QRect(1600, 0, 1280, 800)), QRect(1600, 0, 100, 100));
}

TEST(WindowSettings, ThePresetComesFromTheUserFileElseTheDefaultsFile)
{
    // A fresh folder per run, removed when the program ends, so no earlier run's files affect the
    // presets.
    const QString folder = QDir::temp().filePath(QString::fromStdString(Poco::TemporaryFile::tempName()));
    QDir().mkpath(folder + "/user");
    Poco::TemporaryFile::registerForDeletion(folder.toStdString());
    // User-scope INI settings go under this folder, so the test never reads or writes the user's
    // real settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder + "/user");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QCoreApplication::setOrganizationName(QStringLiteral("Talvo Project"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvo"));

    // With neither file present the preset is the four-byte default of FF bytes.
    EXPECT_EQ(presetAuthorizeKey(folder), QByteArray(4, '\xFF'));
    // The defaults file is looked for in the folder passed to presetAuthorizeKey.
    QSettings defaults(folder + "/" + DefaultsFileName, QSettings::IniFormat);
    defaults.setValue("keys/authorizeKey", "9A C1 E7 0D");
    defaults.sync();
    EXPECT_EQ(presetAuthorizeKey(folder), QByteArray::fromHex("9AC1E70D"));
    QSettings user;
    user.setValue("keys/authorizeKey", "01 02 03 04");
    // saveOwnerOnly writes the user file, which is checked next to be readable and writable by its
    // owner alone (mode 0600).
    saveOwnerOnly(user);
    // A user value overrides the defaults file.
    EXPECT_EQ(presetAuthorizeKey(folder), QByteArray::fromHex("01020304"));
    struct stat status{};
    ASSERT_EQ(::stat(user.fileName().toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A value that is not four hex bytes is left out.
    user.setValue("keys/authorizeKey", "01 02 ZZ");
    user.sync();
    // The invalid user value falls back to the defaults file's key, not to the FF default.
    EXPECT_EQ(presetAuthorizeKey(folder), QByteArray::fromHex("9AC1E70D"));
}

TEST_F(MainWindowTest, TheLockCautionCancelsOrConfirmsAndCanBeSwitchedOff)
{
    readAndChooseTheLock();
    auto& model = window->model();

    // Cancel: nothing written; the ticked box still switches the caution off.
    dialogs.answer(QMessageBox::Cancel);
    dialogs.answerCheckBox(true);
    // A marker text, to show a cancelled write does not refresh the device name while a completed
    // write does.
    child<QLineEdit>("editDeviceName")->setText("unchanged");
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "ask");
    EXPECT_EQ(dialogs.dialogs()[0].text, "Caution! Locking the FDSK is irreversible!");
    EXPECT_EQ(dialogs.dialogs()[0].informativeText, "Are you sure?");
    EXPECT_EQ(dialogs.dialogs()[0].checkBoxText, "Don't show this again");
    EXPECT_FALSE(kivo->locked());
    // Nothing was written: the module's FDSK still differs from the one in the table.
    EXPECT_NE(kivo->fdsk(), model.device().itemById(FdskItem).value);
    EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "unchanged");

    // The next write asks nothing and locks.
    clickWrite();
    EXPECT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_TRUE(kivo->locked());
    EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "KNX 5A0.1");
}

// A module whose lock row reads "01 (Locked)" is not offered the caution again: the user is told
// that it is locked, and the write goes on without the lock.
TEST_F(MainWindowTest, AnAlreadyLockedModuleIsToldSoInsteadOfTheCaution)
{
    readAndChooseTheLock();
    auto& model = window->model();
    // The first write asks once and locks the module.
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "ask");
    ASSERT_TRUE(kivo->locked());

    clickRead();
    EXPECT_EQ(cell(FdskLockStateItem, ConfigurationModel::ValueColumn).data(), "01 (Locked)");
    // After the read the lock row comes back with its Write box ticked.
    EXPECT_EQ(cell(FdskLockStateItem, ConfigurationModel::WriteColumn).data(Qt::CheckStateRole), Qt::Checked);
    // A serial number is written alongside, to show the rest of the write goes through.
    model.setData(cell(SerialNumberItem, ConfigurationModel::ValueColumn), "00 FA 01 02 03 09");
    model.setData(cell(SerialNumberItem, ConfigurationModel::WriteColumn), Qt::Checked, Qt::CheckStateRole);
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 2u) << dialogs.dialogs().back().text.toStdString();
    // An information box instead of the caution.
    EXPECT_EQ(dialogs.dialogs()[1].kind, "information");
    EXPECT_EQ(dialogs.dialogs()[1].text,
              "The FDSK of this module is already locked; the lock is left out of this write.");
    // The serial number reached the module while the lock was left out.
    EXPECT_EQ(kivo->deviceData(11), (Bytes{0x00, 0xFA, 0x01, 0x02, 0x03, 0x09}));
    EXPECT_TRUE(kivo->locked());
}

// The caution comes only for a write that locks: module A locked, module B read (its lock row
// "00 (Unlocked)", the Write box unticked as drawn) and one item of B written: no caution, and
// only that item is written.
TEST_F(MainWindowTest, TheLockCautionOnlyForAWriteThatLocks)
{
    readAndChooseTheLock();
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    ASSERT_TRUE(kivo->locked());

    // A second module at OtherDevice on the same bus, with its own FDSK and no lock.
    SimulatedModule moduleB(OtherDevice);
    bus.attach(moduleB);
    const KivoModule kivoB(moduleB, KivoProfile::Module5A0);
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(OtherDevice);
    clickRead();
    auto& model = window->model();
    EXPECT_EQ(cell(FdskLockStateItem, ConfigurationModel::ValueColumn).data(), "00 (Unlocked)");
    EXPECT_EQ(cell(FdskLockStateItem, ConfigurationModel::WriteColumn).data(Qt::CheckStateRole), Qt::Unchecked);
    model.setData(model.index(1, ConfigurationModel::ValueColumn), "0A 0B 0C 0D");
    model.setData(model.index(1, ConfigurationModel::WriteColumn), Qt::Checked, Qt::CheckStateRole);
    // Only Manufacturer Data is selected, so this write does not lock.
    EXPECT_EQ(model.selectedItems(), ConfigurationModel::Selection{"Manufacturer Data"});
    const Bytes fdskB = kivoB.fdsk();
    // Nor does a later write of the run ask.
    for (int write = 0; write < 2; ++write) {
        clickWrite();
        ASSERT_EQ(dialogs.dialogs().size(), 1u) << dialogs.dialogs().back().text.toStdString();
    }
    EXPECT_EQ(kivoB.deviceData(19), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
    // The serial number, FDSK and lock of module B are untouched, so only the ticked item was
    // written.
    EXPECT_EQ(kivoB.deviceData(11), KivoModule::SerialNumber);
    EXPECT_EQ(kivoB.fdsk(), fdskB);
    EXPECT_FALSE(kivoB.locked());
}

// A module that refuses the new access key: the box says that the key was not changed, and no more
// (the access key was taken, so no hint at a wrong key).
TEST_F(MainWindowTest, ANewKeyTheModuleRefusesIsToldAsNotChanged)
{
    readWithANewKeyToWrite();
    // The module now refuses any key change.
    module.setKeysFixed(true);
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "critical");
    EXPECT_TRUE(dialogs.dialogs()[0].text.endsWith(
        "\"Authorize Key\" not written: Key not changed: the module refused the new key of access level 1; "
        "the key stays as it was\nNothing was written before it."))
        << dialogs.dialogs()[0].text.toStdString();
    // The access key of level 1 is still the one the module had.
    EXPECT_EQ(module.getKey(1), KivoModule::AccessKey);
}

// A new access key that the module took and whose answer was lost: the box says that the module may
// now hold it.
TEST_F(MainWindowTest, ANewKeyWithoutOutcomeIsToldAsMaybeHeld)
{
    readWithANewKeyToWrite();
    Faults faults;
    // Returns false only for an answer that parses and carries a key response, so just that answer
    // is lost while every other telegram passes.
    faults.tamperAnswer = [](std::vector<unsigned char>& telegram) {
        const auto answer = CemiLData::parse(telegram);
        return !answer || tpdu::apciOf(answer->tpdu) != apci::KeyResponse;
    };
    module.setFaults(faults);
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    const QString text = dialogs.dialogs()[0].text;
    EXPECT_EQ(dialogs.dialogs()[0].kind, "critical");
    EXPECT_TRUE(text.contains("\"Authorize Key\" may have been written: Key may have changed: the module may now "
                              "hold the new key of access level 1 or still the one before"))
        << text.toStdString();
    // The text speaks of a possible change only, with none of the wordings for a refused key or a
    // negative answer.
    EXPECT_FALSE(text.contains("not written")) << text.toStdString();
    EXPECT_FALSE(text.contains("stays as it was")) << text.toStdString();
    EXPECT_FALSE(text.contains("Maybe")) << text.toStdString();
    // The module did take the new key: the new key field's default of four FF bytes, read back as
    // 0xFFFFFFFF.
    EXPECT_EQ(module.getKey(1), 0xFFFFFFFFu);
    // Cleared so the faults do not reach anything that runs after the checks.
    module.setFaults({});
}

// A read or write that the module does not answer says which device it was.
TEST_F(MainWindowTest, TheBoxNamesTheDeviceThatDidNotAnswer)
{
    makeWindow();
    openPort();
    auto* address = child<qcl::IndividualAddressSmallWidget>("editIndividualAddress");
    address->setAddress(Target);
    clickRead();
    // No module answers at OtherDevice in this test, so the following write and read both go
    // unanswered.
    address->setAddress(OtherDevice);
    clickWrite();
    clickRead();
    // One critical box each for the write and the read, each naming 1.1.6.
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    for (const RecordedDialog& box : dialogs.dialogs()) {
        EXPECT_EQ(box.kind, "critical");
        EXPECT_TRUE(box.text.endsWith("No confirm from device.\nNo answer from device with individual address 1.1.6"))
            << box.text.toStdString();
    }
}

TEST_F(MainWindowTest, ANegativeAnswerToAWriteGetsAHint)
{
    makeWindow();
    openPort();
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
    // Read without "Use authorize", so the module later answers the write negatively.
    clickRead();
    auto& model = window->model();
    model.setData(model.index(1, ConfigurationModel::ValueColumn), "0A 0B 0C 0D");
    model.setData(model.index(1, ConfigurationModel::WriteColumn), Qt::Checked, Qt::CheckStateRole);
    clickWrite();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "critical");
    EXPECT_TRUE(dialogs.dialogs()[0].text.endsWith("\nMaybe authorize key required or some properties are read only"))
        << dialogs.dialogs()[0].text.toStdString();
    // The module's manufacturer data is unchanged after the refused write.
    EXPECT_EQ(kivo->deviceData(19), KivoModule::ManufacturerData);
}

TEST_F(MainWindowTest, ReadProgModeShowsTheAddressAndSwitchesTheLedOffOnlyOnYes)
{
    makeWindow();
    openPort();
    // The module's programming-mode property, switched off through it by its mask version.
    module.setMaskVersion(0x07B0);
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        module.setProgrammingMode(true);
        // The value the answer No leaves as it is and Yes changes to 0x80, as checked at the end
        // of each round.
        module.setProperty(0, 54, {0x81}, 1);
        // Another address first, so the check shows the read replaces it with the module's 1.1.5
        // (0x1105).
        child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(0x0001);
        dialogs.answer(answer);
        // The answer set above is given to the question this button raises.
        QTest::mouseClick(child<QPushButton>("readIndividualAddress"), Qt::LeftButton);
        ASSERT_FALSE(dialogs.dialogs().empty());
        const RecordedDialog& box = dialogs.dialogs().back();
        EXPECT_EQ(box.kind, "ask");
        EXPECT_EQ(box.text, "The Address has been read.");
        EXPECT_EQ(box.informativeText,
                  "Device found:\nAddress dec = 1.1.5\nAddress hex = 0x1105\n\nDo you want to turn off the LED?");
        EXPECT_EQ(child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->address(), Target);
        EXPECT_EQ(window->model().device().getIndividualAddress(), Target);
        // Reading the address does not read the device, so its name stays "not yet read".
        EXPECT_EQ(child<QLineEdit>("editDeviceName")->text(), "<Unknown. Not yet read>");
        EXPECT_EQ(module.getProperty(0, 54), Bytes{static_cast<unsigned char>(answer == QMessageBox::No ? 0x81 : 0x80)});
    }
    // Exactly one box for each of the two rounds.
    EXPECT_EQ(dialogs.dialogs().size(), 2u);
}

TEST(DeviceName, TextAndColourByState)
{
    struct Case
    {
        IdentificationState state;
        unsigned short id;
        unsigned char variant;
        const char* text;
        bool coloured;
    };
    // A variant of 0 gives no suffix ("KNX 5A0"), any other is appended after a dot ("KNX
    // 5C0.12"); only the not-read and unsupported states are coloured.
    const Case cases[] = {
        {IdentificationState::NotRead, 0, 0, "<Unknown. Not yet read>", true},
        {IdentificationState::Unidentified, 0x05B0, 1, "Unsupported device", true},
        {IdentificationState::AcceptedUnidentified, 0x1234, 0, "Unknown device", false},
        {IdentificationState::Identified, 0x0C29, 0, "KNX KIVO Module 5Ax", false},
        {IdentificationState::Identified, 0x05B0, 1, "KNX KIVO Module 5B0.1", false},
        {IdentificationState::Identified, 0x05BF, 0, "KNX KIVO Module 5BF", false},
        {IdentificationState::Identified, 0x05A0, 0, "KNX 5A0", false},
        {IdentificationState::Identified, 0x05C0, 12, "KNX 5C0.12", false},
    };
    for (const Case& c : cases) {
        const DeviceName name = deviceName(c.state, c.id, c.variant);
        EXPECT_EQ(name.text, c.text);
        // Coloured means a non-empty style sheet.
        EXPECT_EQ(!name.styleSheet.isEmpty(), c.coloured) << c.text;
    }
    EXPECT_EQ(deviceName(IdentificationState::NotRead, 0, 0).styleSheet,
              "QLineEdit#editDeviceName { background-color: rgb(218, 218, 218) }");
}

// Tab and Backtab enter the table on a Value cell and leave it from the first and last Value cell;
// a press on a Description selects the Value beside it.
TEST_F(MainWindowTest, TheTableKeepsTheFocusOnTheValueColumn)
{
    makeWindow();
    openPort();
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
    clickRead();
    activate();
    auto* table = child<QTableView>("tableView");
    const int last = rows() - 1;

    // The device name field is the widget before the table in the tab order.
    child<QLineEdit>("editDeviceName")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(table->hasFocus());
    // Tab enters the table on row 0's Value cell, not on its Description.
    EXPECT_EQ(current(), window->model().index(0, 1));
    QTest::keyClick(table, Qt::Key_Backtab);
    EXPECT_FALSE(table->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Leaving and coming back again lands on the same first Value cell.
    QTest::keyClick(table, Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(current(), window->model().index(0, 1));

    table->setFocus(Qt::OtherFocusReason);
    // On the last Value cell, Backtab moves to the previous row's Value cell instead of leaving
    // the table.
    table->setCurrentIndex(window->model().index(last, 1));
    QTest::keyClick(table, Qt::Key_Backtab);
    EXPECT_EQ(current(), window->model().index(last - 1, 1));

    // A press on the Description of row 2 makes the Value of row 2 current.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(window->model().index(2, 0)).center());
    EXPECT_EQ(current(), window->model().index(2, 1));
}

TEST_F(MainWindowTest, HelpAboutConverterAndLogFolderGoThroughTheirDialogs)
{
    makeWindow();
    const QDir programFolder(QCoreApplication::applicationDirPath());
    menuEntry("Help")->trigger();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "critical");
    // Without a manual file in the program's folder, Help reports the folder.
    EXPECT_EQ(dialogs.dialogs()[0].text, programFolder.path() + " don't contain the manual");

    // Two empty manual files are created; of these the one named User_Manual_en_v1.pdf is the one
    // opened.
    const QStringList manuals = {"user_manual_en_v2.pdf", "User_Manual_en_v1.pdf"};
    for (const QString& name : manuals)
        QFile(programFolder.filePath(name)).open(QIODevice::WriteOnly);
    // Opening the file's URL fails, which adds a box after the recorded open.
    dialogs.setOpenUrlResult(false);
    menuEntry("Help")->trigger();
    // Removed right after Help, before the asserts, so a failing assert leaves no files behind.
    for (const QString& name : manuals)
        QFile::remove(programFolder.filePath(name));
    ASSERT_EQ(dialogs.dialogs().size(), 3u);
    EXPECT_EQ(dialogs.dialogs()[1].kind, "open");
    const QString url = QUrl::fromLocalFile(programFolder.filePath("User_Manual_en_v1.pdf")).toString();
    EXPECT_EQ(dialogs.dialogs()[1].text, url);
    EXPECT_EQ(dialogs.dialogs()[2].text, "Can't open " + url + ".");

    menuEntry("About")->trigger();
    EXPECT_EQ(dialogs.dialogs().back().kind, "dialog");

    menuEntry("FDSK <-> QR Code Converter")->trigger();
    // Each trigger opens its own converter dialog, two in all.
    menuEntry("FDSK <-> QR Code Converter")->trigger();
    const auto converters = window->findChildren<qcl::ToolDialog*>();
    ASSERT_EQ(converters.size(), 2);
    EXPECT_EQ(converters[0]->windowTitle(), "FDSK <->QR Code Converter");
    EXPECT_TRUE(converters[0]->isVisible());

    auto* folder = child<QLineEdit>("editLogFolder");
    // The canned folder the next directory dialog returns.
    dialogs.answerFileName("/tmp/talvo-log");
    window->on_buttonLogFolder_clicked();
    EXPECT_EQ(folder->text(), "/tmp/talvo-log");
    // A second click opens the dialog on the current folder text; its recorded text shows that
    // starting folder.
    window->on_buttonLogFolder_clicked();
    EXPECT_EQ(dialogs.dialogs().back().kind, "directory");
    EXPECT_EQ(dialogs.dialogs().back().title, "Logging folder");
    EXPECT_EQ(dialogs.dialogs().back().text, "/tmp/talvo-log");
    EXPECT_EQ(folder->text(), "/tmp/talvo-log");
}

// A failing table command ends in the box and the window goes on.
TEST_F(MainWindowTest, AFailingExportShowsTheBox)
{
    makeWindow();
    openPort();
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
    clickRead();
    auto& model = window->model();
    const int fdsk = static_cast<int>(model.device().rowOfItem(FdskItem));
    // A command on the FDSK row first, which adds one recorded dialog before the export.
    window->tableViewClicked(model.index(fdsk, ConfigurationModel::CommandColumn));
    const QModelIndex exportCell = model.index(static_cast<int>(model.device().rowOfItem(CertificateItem)),
                                               ConfigurationModel::CommandColumn);
    ASSERT_EQ(exportCell.data(), "Export");
    // The file lies in a folder that does not exist, so the export fails.
    dialogs.answerFileName("/nonexistent-folder/certificate.svg");
    window->tableViewClicked(exportCell);
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].kind, "critical");
    EXPECT_EQ(dialogs.dialogs()[1].title, "Exception");
    // The window goes on: a new read works and adds no box.
    clickRead();
    EXPECT_EQ(dialogs.dialogs().size(), 2u);
}

TEST_F(MainWindowTest, BusmonitorDockHoldsANewRecordingPage)
{
    // Only the Busmonitor dock is built here.
    makeWindow(false, false, true);
    EXPECT_TRUE(dialogs.dialogs().empty());
    EXPECT_EQ(viewMenu(), QStringList({"Access Port Configuration", "Busmonitor"}));
    window->show();
    qcl::BusMonitorPage* page = nullptr;
    // Finds the dock holding the page; it starts hidden on the right.
    for (auto* dock : window->findChildren<QDockWidget*>()) {
        if (auto* held = dock->findChild<qcl::BusMonitorPage*>()) {
            page = held;
            EXPECT_EQ(dock->windowTitle(), "Busmonitor");
            EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
            EXPECT_FALSE(dock->isVisible());
            dock->show();
        }
    }
    ASSERT_NE(page, nullptr);
    // The page's save buttons show once its dock is shown.
    EXPECT_TRUE(page->findChild<QToolButton*>("buttonSave")->isVisible());
    EXPECT_TRUE(page->findChild<QToolButton*>("buttonSaveAs")->isVisible());
}

TEST_F(MainWindowTest, DocksFollowTheirSwitchesAndTheToolBar)
{
    // A bus-monitor page that cannot start: one box, and the window without that dock.
    setBusMonitorViewMaker([]() -> QWidget* { throw Poco::IOException("No room for the recording"); });
    // Resets the maker when the test ends, also when an ASSERT returns early, so later tests get a
    // working page.
    struct RestorePage
    {
        ~RestorePage() { setBusMonitorViewMaker({}); }
    } restorePage;
    makeWindow(false, true, true);
    // The Logger dock is still built while the failed Busmonitor is left out of the View menu.
    EXPECT_EQ(viewMenu(), QStringList({"Access Port Configuration", "Logger"}));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[0].title, "Busmonitor");
    EXPECT_TRUE(dialogs.dialogs()[0].text.startsWith("Busmonitor could not be initialized:\n"));

    window->show();
    auto* dock = window->findChild<QDockWidget*>("accessPortConfig_");
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    QAction* configuration = window->findChild<qcl::AccessPortButtonBar*>()->configurationAction();
    // The View menu entry and the tool bar's configuration action stay in step both ways.
    menuEntry("Access Port Configuration")->trigger();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(configuration->isChecked());
    configuration->trigger();
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(menuEntry("Access Port Configuration")->isChecked());

    // "Settings" of a port's button: the dock shows that port.
    openPort();
    // The signal a port button's "Settings" emits, with the open port's id.
    emit window->findChild<qcl::AccessPortButtonBar*>()->showPortSettings(portId);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(configuration->isChecked());
    // The dock's port list now shows that port.
    EXPECT_EQ(child<QComboBox>("comboAccessPorts")->currentData(), portId);
}

}  // namespace
