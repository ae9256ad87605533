// The bus monitor page without ports: its set-up, Save and the modified state, Clear, the status
// texts, the show toggles and filters, the search, the detail view, and what printing and the
// export take from the table.
#include "vormek/access/busmonitor/BusMonitorPage.h"

#include "filter/FilterExpression.h"
#include "filter/FilterModel.h"
#include "filter/FilterSettings.h"
#include "filter/FilterView.h"
#include "qtsupport/FailOnQtWarning.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/IntakeWaiting.h"
#include "support/SmallDisk.h"
#include "support/StoreTesting.h"
#include "support/busmon/BusmonPackets.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusmonitorHeader.h"
#include "vormek/access/busmonitor/FrameInterpretationModel.h"
#include "vormek/access/busmonitor/TelegramTablePrinting.h"
#include "vormek/access/busmonitor/TelegramView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qcl {
namespace {

namespace busmon = talvo::test::busmon;
using talvo::test::RecordingDialogs;

// A group telegram to the destination, stamped at the time (microseconds after a fixed start).
vormek::connector::PacketPtr groupTelegram(unsigned short destination, std::int64_t atMicroseconds = 0,
                                           unsigned char messageCode = busmon::code::LDataInd)
{
    busmon::LData telegram;
    telegram.messageCode = messageCode;
    telegram.destination = destination;
    auto packet = busmon::knxPacket(telegram.cemi());
    packet->setMetadataProperty("frame.timestamp", Poco::Timestamp(1'700'000'000'000'000 + atMicroseconds));
    return packet;
}

class BusMonitorPageTest : public talvo::test::FailOnQtWarning
{
protected:
    BusMonitorPageTest()
    {
        page.newDocument();
        page.setSaveButtonsVisible(true);
        page.resize(1200, 600);
        page.show();
    }

    ~BusMonitorPageTest() override
    {
        page.model()->setModified(false);  // no prompt when the page closes
    }

    void add(const vormek::connector::PacketPtr& packet)
    {
        page.model()->addTelegram(packet, 0);
        EXPECT_TRUE(talvo::test::waitForRows(*page.model()));
    }

    template <class T>
    T* child(const char* name)
    {
        T* found = page.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString number(int row) const
    {
        return page.model()->index(row, BusMonitorModel::ColumnNumber).data().toString();
    }

    TelegramView* view() { return child<TelegramView>("logView"); }
    FilterView* filters() { return child<FilterView>("filterView"); }

    RecordingDialogs dialogs;
    QTemporaryDir dir;
    BusMonitorPage page;
};

TEST_F(BusMonitorPageTest, StartsAsANamedTableWithTheKivoColumnsHidden)
{
    EXPECT_TRUE(page.windowTitle().startsWith("TelList"));
    EXPECT_TRUE(page.windowTitle().endsWith("[*]"));
    QHeaderView* header = view()->horizontalHeader();
    EXPECT_NE(qobject_cast<BusmonitorHeader*>(header), nullptr);
    EXPECT_EQ(header->sectionSize(3), 400);
    EXPECT_EQ(header->sectionSize(20), 500);
    EXPECT_TRUE(header->isSectionHidden(8) && header->isSectionHidden(9));
    EXPECT_FALSE(header->isSectionHidden(10));
    EXPECT_FALSE(filters()->isVisible());
    EXPECT_FALSE(child<QGroupBox>("groupBoxDetailView")->isVisible());
    EXPECT_EQ(page.settingsMenu()->actions().size(), 2);
    EXPECT_EQ(page.fileExtensions(), QStringList{"qtlg"});
    EXPECT_EQ(page.exportExtensions(), QStringList({"txt", "csv"}));

    BusMonitorPage extended(true);
    EXPECT_EQ(extended.settingsMenu()->actions().size(), 4);
    EXPECT_EQ(extended.settingsMenu()->actions().last()->text(), "Store the filter properties");
}

// The model's count of telegrams it could not record, in a line above the table while it is
// not 0.
TEST_F(BusMonitorPageTest, TheCountOfLostTelegramsIsShownWhileThereIsOne)
{
    auto* lost = child<QLabel>("labelLostTelegrams");
    EXPECT_FALSE(lost->isVisible());
    emit page.model()->lostTelegramsChanged(1234);
    EXPECT_TRUE(lost->isVisible());
    EXPECT_EQ(lost->text(), QLocale().toString(1234) + " telegrams not recorded: the bus monitor could not keep up");
    emit page.model()->lostTelegramsChanged(0);
    EXPECT_FALSE(lost->isVisible());
}

// The main window holds the page in a dock that scrolls it beyond the width it asks for at start.
// There, with the filter panel open, a count of lost telegrams leaves every button of the page
// (Apply and the search's First to Last of the filter chosen among them) within the dock's view.
TEST_F(BusMonitorPageTest, ALongCountOfLostTelegramsLeavesEveryButtonInTheDocksView)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto* docked = new BusMonitorPage;
    docked->setSaveButtonsVisible(true);
    auto* scroller = new QScrollArea;
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(docked);
    auto* dock = new QDockWidget(QStringLiteral("Busmonitor"));
    dock->setWidget(scroller);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.resize(1600, 1000);
    window.show();
    docked->findChild<QToolButton*>(QStringLiteral("buttonFilter"))->click();
    auto* filterList = docked->findChild<QAbstractItemView*>(QStringLiteral("filtersView"));
    filterList->setCurrentIndex(filterList->model()->index(0, 0));  // shows the search's buttons
    QApplication::processEvents();
    scroller->setFixedWidth(docked->minimumSizeHint().width());
    QApplication::processEvents();

    const auto buttonsOutOfView = [&] {
        QStringList outside;
        const QRect view = scroller->viewport()->rect();
        for (QAbstractButton* button : docked->findChildren<QAbstractButton*>()) {
            const QRect shown(button->mapTo(scroller->viewport(), QPoint(0, 0)), button->size());
            if (button->isVisibleTo(docked) && !view.contains(shown))
                outside << button->objectName() + " \"" + button->text() + "\"";
        }
        return outside.join(", ").toStdString();
    };
    for (const char* name : {"buttonApply", "buttonFirstMatch", "buttonPreviousMatch", "buttonNextMatch",
                             "buttonLastMatch", "buttonSettings"})
        ASSERT_TRUE(docked->findChild<QAbstractButton*>(QString::fromLatin1(name))->isVisibleTo(docked)) << name;
    ASSERT_EQ(buttonsOutOfView(), "");

    emit docked->model()->lostTelegramsChanged(1234567);
    QApplication::processEvents();
    EXPECT_TRUE(docked->findChild<QLabel*>(QStringLiteral("labelLostTelegrams"))->isVisible());
    EXPECT_EQ(buttonsOutOfView(), "");
}

// The Num column as the page sizes it at start shows numbers of up to seven digits whole, also in
// bold, as a filter may set them.
TEST_F(BusMonitorPageTest, TheNumberColumnShowsSevenDigitsWhole)
{
    const QString path = dir.filePath("numbers.qtlg");
    {
        talvo::test::OpenStore recording;
        recording.store->addRow(talvo::test::numberedRow(299999));
        recording.store->addRow(talvo::test::numberedRow(9999999));
        Filters bold;
        bold.add(talvo::test::filterOf("n == 9999999", FilterActionTag, "", FontStyleBold));
        recording.store->setFilters(bold, true);
        recording.store->saveAs(path.toStdString());
    }
    page.openFile(path);
    QApplication::processEvents();
    ASSERT_EQ(page.model()->rowCount(), 2);
    EXPECT_EQ(number(1), "9999999");
    EXPECT_TRUE(page.model()->index(1, BusMonitorModel::ColumnNumber).data(Qt::FontRole).value<QFont>().bold());
    const QAbstractItemView* table = view();  // the width its cells ask for, as the view's own sizing reads it
    EXPECT_GE(view()->horizontalHeader()->sectionSize(BusMonitorModel::ColumnNumber),
              table->sizeHintForColumn(BusMonitorModel::ColumnNumber));
}

TEST_F(BusMonitorPageTest, SaveIsEnabledExactlyWhileModified)
{
    auto* save = child<QToolButton>("buttonSave");
    EXPECT_FALSE(save->isEnabled());
    add(groupTelegram(0x0A01));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(page.isWindowModified());

    const QString path = dir.filePath("capture.qtlg");
    dialogs.answerFileName(path);
    const QString untitled = page.windowTitle().chopped(3);
    save->click();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].text, untitled + ".qtlg");
    EXPECT_EQ(dialogs.lastFilter(), "Quillet Telegram List (*.qtlg)");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(page.windowTitle(), "capture.qtlg[*]");
    EXPECT_TRUE(QFile::exists(path));

    add(groupTelegram(0x0A02));
    EXPECT_TRUE(save->isEnabled());
    save->click();  // no dialog: the page has its file
    EXPECT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_FALSE(save->isEnabled());
}

// Telegrams that the store could not write are missing from the file, but the file is the document's
// now: it takes the file's name, is no longer modified, and the user is told how many are missing.
TEST_F(BusMonitorPageTest, ASaveMissingTelegramsTakesTheFileAndSaysHowManyAreMissing)
{
    QTemporaryDir storeFolder;
    {
        // Clear starts the recording's new store file there, where the test can reach it.
        const talvo::test::TemporaryFolderOverride here(storeFolder.path().toUtf8());
        child<QToolButton>("buttonClear")->click();
    }
    const QStringList files = QDir(storeFolder.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const std::string storeFile = storeFolder.filePath(files[0]).toStdString();
    ASSERT_TRUE(talvo::test::StoreFile(storeFile).exec(
        "create trigger refuse before insert on telegram_log when new.number in (2, 3) begin select raise(abort, "
        "'refused'); end"));
    for (unsigned short destination : {1, 2, 3, 4})
        add(groupTelegram(destination));
    page.model()->setFilters(page.model()->filters());  // the writer stores what is queued
    ASSERT_TRUE(talvo::test::StoreFile(storeFile).exec("drop trigger refuse"));

    const QString path = dir.filePath("lossy.qtlg");
    dialogs.answerFileName(path);
    EXPECT_TRUE(page.saveAs());
    EXPECT_EQ(page.windowTitle(), "lossy.qtlg[*]");
    EXPECT_EQ(page.fileName(), QFileInfo(path).canonicalFilePath());
    EXPECT_FALSE(page.isModified());
    EXPECT_FALSE(page.isWindowModified());
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[1].title, "lossy.qtlg");
    EXPECT_EQ(dialogs.dialogs()[1].text, "Saved, but 2 telegrams could not be stored and are missing from the file.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    talvo::test::StoreFile saved(path.toStdString());
    EXPECT_EQ(saved.number("select count(*) from telegram_log"), 2);
}

// The busy bar's appearing and going, each with what the page showed at that moment.
class BusyWatch : public QObject
{
public:
    BusyWatch(QWidget* bar, std::function<std::string()> state) : _state(std::move(state))
    {
        bar->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            seen.push_back("shown: " + static_cast<QProgressBar*>(object)->format().toStdString() + ", " + _state());
        else if (event->type() == QEvent::Hide)
            seen.push_back("gone: " + _state());
        return false;
    }
    std::vector<std::string> seen;

private:
    std::function<std::string()> _state;
};

// A Save, also one from the close prompt, and an Apply show over the table that they are busy: the
// bar appears with the operation's text under the wait cursor before the operation has changed
// anything, the table paints nothing meanwhile, and the bar goes once the operation is done. (The
// GUI thread runs no events meanwhile, so the bar paints itself once the operation takes longer
// than a moment.)
TEST_F(BusMonitorPageTest, SaveAndApplyShowThatTheyAreBusyWhileTheyRun)
{
    for (unsigned short destination : {1, 2, 1})
        add(groupTelegram(destination));
    auto* bar = child<QProgressBar>("busyIndication");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    const QString path = dir.filePath("busy.qtlg");
    const auto savedRows = [&] {
        return QFile::exists(path) ? talvo::test::StoreFile(path.toStdString()).number("select count(*) from telegram_log")
                                   : -1;
    };
    BusyWatch watch(bar, [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        return std::string(cursor && cursor->shape() == Qt::WaitCursor ? "wait cursor" : "no wait cursor") +
               (view()->updatesEnabled() ? ", table painting" : ", table still") +
               ", rows shown " + std::to_string(page.model()->rowCount()) + ", saved " + std::to_string(savedRows());
    });

    dialogs.answerFileName(path);
    child<QToolButton>("buttonSave")->click();
    FilterPtr hide = parseFilterExpression("destination == 1");
    hide->settings().action = FilterActionHide;
    filters()->addFilter(hide);
    filters()->button("buttonApply")->click();
    add(groupTelegram(3));
    dialogs.answer(QMessageBox::Save);
    EXPECT_TRUE(page.close());

    EXPECT_EQ(watch.seen, (std::vector<std::string>{
                              "shown: Saving the recording 0 s, wait cursor, table still, rows shown 3, saved -1",
                              "gone: wait cursor, table still, rows shown 3, saved 3",
                              "shown: Applying the filters 0 s, wait cursor, table still, rows shown 3, saved 3",
                              "gone: wait cursor, table still, rows shown 1, saved 3",
                              "shown: Saving the recording 0 s, wait cursor, table still, rows shown 2, saved 3",
                              "gone: wait cursor, table still, rows shown 2, saved 4",
                          }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(view()->updatesEnabled());
    EXPECT_FALSE(bar->isVisible());
}

// A disk that fills up while the last bytes of a Save are written: the box says why in the system's
// words, the earlier file stays as it was and no part of the new one is left beside it; the page
// keeps its file and stays modified. (The last bytes went through a buffer that was written as the
// file closed, and the reason got lost on the way: "Unknown error".)
TEST_F(BusMonitorPageTest, ASaveOntoAFullDiskSaysWhyAndLeavesTheEarlierFile)
{
    const talvo::test::SmallDisk disk("4m");
    if (!disk.unusable().empty())
        GTEST_SKIP() << disk.unusable();
    const QString folder = QDir::cleanPath(QString::fromStdString(disk.path()));
    const QString path = folder + "/list.qtlg";
    const auto bytesOf = [](const QString& file) {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    };
    add(groupTelegram(1));
    dialogs.answerFileName(path);
    ASSERT_TRUE(page.saveAs());
    const QByteArray earlier = bytesOf(path);
    // A recording whose file ends in a short last piece (4 to 16 KiB past a multiple of 64 KiB),
    // measured by saving it elsewhere, where the recording then goes on.
    const QString probe = dir.filePath("probe.qtlg");
    qint64 size = 0;
    for (unsigned short destination = 2; destination < 40; ++destination) {
        add(groupTelegram(destination));
        page.model()->save(probe.toStdString());
        size = QFileInfo(probe).size();
        if (size % 65536 >= 4096 && size % 65536 <= 16384)
            break;
    }
    ASSERT_TRUE(size % 65536 >= 4096 && size % 65536 <= 16384) << size;
    page.model()->setModified(true);
    // Room for all but the last page of the file.
    disk.fill();
    QFile filler(folder + "/filler");
    ASSERT_TRUE(filler.resize(filler.size() - (size - 4096)));

    EXPECT_FALSE(page.saveToFile(path));
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].title, "Exception");
    EXPECT_EQ(dialogs.dialogs()[1].text.toStdString(),
              "Cannot write file: " + QFileInfo(path).canonicalFilePath().toStdString() + ": No space left on device");
    EXPECT_TRUE(bytesOf(path) == earlier);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"filler", "list.qtlg"}));
    EXPECT_TRUE(page.isModified());
    EXPECT_EQ(page.windowTitle(), "list.qtlg[*]");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BusMonitorPageTest, ClearRestartsAtOneAndFailingSlotsAreReported)
{
    for (unsigned short destination : {1, 2, 3})
        add(groupTelegram(destination));
    EXPECT_EQ(number(2), "0003");

    // Without a temporary folder Clear cannot start a new recording: a box, and the rows stay.
    {
        const talvo::test::TemporaryFolderOverride missing;
        child<QToolButton>("buttonClear")->click();
    }
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    EXPECT_TRUE(dialogs.dialogs()[0].text.contains("Unable to create a temporary store file: the temporary folder does not exist"))
        << dialogs.dialogs()[0].text.toStdString();
    EXPECT_EQ(page.model()->rowCount(), 3);
    add(groupTelegram(4));
    EXPECT_EQ(number(3), "0004");

    child<QToolButton>("buttonClear")->click();
    EXPECT_EQ(page.model()->rowCount(), 0);
    add(groupTelegram(4));
    EXPECT_EQ(number(0), "0001");
    EXPECT_EQ(dialogs.dialogs().size(), 1u);

    // Another slot that fails: its filter is gone.
    filters()->setFilters(Filters());
    view()->actionShowLLAck()->setChecked(false);
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].title, "Exception");
    add(groupTelegram(5));
    EXPECT_EQ(number(1), "0002");
}

TEST_F(BusMonitorPageTest, StatusTextsCountRowsAndMeasureTheSelection)
{
    QSignalSpy status(&page, &AbstractDocument::statusEvent);
    page.onActivated();
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0][0].toString(), "");
    EXPECT_EQ(status[0][1].toInt(), 2000);

    const std::int64_t span = ((60 + 2) * 60 + 3) * 1'000'000LL + 456'000;
    for (int row = 0; row < 10; ++row)
        add(groupTelegram(static_cast<unsigned short>(row + 1), row == 8 ? span : 0));
    page.onActivated();
    EXPECT_EQ(status.last()[0].toString(), "10 rows");

    // Rows shown as 3 to 5 and 9.
    QItemSelectionModel* selection = view()->selectionModel();
    BusMonitorModel* model = page.model();
    selection->select(QItemSelection(model->index(2, 0), model->index(4, 0)),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->select(model->index(8, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(status.last()[0].toString(), "4 rows selected, first row = 3  last row = 9, timespan = 1h 02min 03s 456ms");
    EXPECT_EQ(status.last()[1].toInt(), 0);
    selection->select(model->index(4, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(status.last()[0].toString(), "1 rows selected, first row = 5  last row = 5");
    selection->clearSelection();
    EXPECT_EQ(status.last()[0].toString(), "");

    EXPECT_EQ(timeSpanText(25LL * 3600 * 1'000'000), "25h 00min 00s 000ms");
}

TEST_F(BusMonitorPageTest, ShowTogglesAndAppliedFiltersFollowEachOther)
{
    add(groupTelegram(1));
    add(groupTelegram(2, 0, busmon::code::LDataCon));
    ASSERT_EQ(page.model()->rowCount(), 2);

    TelegramView* table = view();
    table->actionShowLDataCon()->setChecked(false);
    EXPECT_TRUE(filters()->isFilterActive(FilterTypeHideDataConfirms));
    EXPECT_EQ(page.model()->rowCount(), 1);
    EXPECT_TRUE(page.isModified());

    // Applying with the LL-ACK filter switched on in the panel unchecks its toggle.
    filters()->setFilterActive(FilterTypeHideLinkAcks, true);
    EXPECT_FALSE(table->actionShowLLAck()->isChecked());
    table->actionShowLDataCon()->setChecked(true);
    EXPECT_EQ(page.model()->rowCount(), 2);
    EXPECT_TRUE(dialogs.dialogs().empty());
}

TEST_F(BusMonitorPageTest, ApplyChangesTheTableAndRevertUndoesTheEditsNotApplied)
{
    for (unsigned short destination : {1, 2, 1, 3})
        add(groupTelegram(destination));
    FilterModel* list = filters()->model();
    QToolButton* apply = filters()->button("buttonApply");
    QToolButton* revert = filters()->button("buttonRevert");
    FilterPtr hide = parseFilterExpression("destination == 1");
    hide->settings().action = FilterActionHide;
    filters()->addFilter(hide);
    const QModelIndex active = list->index(list->rowCount() - 1, FilterModel::ColumnActive);
    EXPECT_EQ(page.model()->rowCount(), 4);  // not applied yet
    apply->click();
    ASSERT_EQ(page.model()->rowCount(), 2);
    EXPECT_EQ(number(0), "0002");
    EXPECT_EQ(number(1), "0004");

    // Switched off in the list, then reverted: the list is as applied and so is the table.
    list->setData(active, false);
    EXPECT_TRUE(revert->isEnabled());
    revert->click();
    EXPECT_TRUE(list->data(active, Qt::EditRole).toBool());
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(revert->isEnabled());
    EXPECT_EQ(page.model()->rowCount(), 2);

    // Switched off and applied: every row is back.
    list->setData(active, false);
    apply->click();
    ASSERT_EQ(page.model()->rowCount(), 4);
    EXPECT_EQ(number(0), "0001");
    EXPECT_EQ(number(2), "0003");
    EXPECT_FALSE(revert->isEnabled());
    EXPECT_TRUE(dialogs.dialogs().empty());
}

TEST_F(BusMonitorPageTest, FilterFromARowTakesEffectAtOnce)
{
    for (unsigned short destination : {1, 2, 1, 3})
        add(groupTelegram(destination));
    const int listed = filters()->model()->rowCount();
    page.createFilter(FilterTypeDestination);  // no current row: nothing
    EXPECT_EQ(filters()->model()->rowCount(), listed);

    view()->setCurrentIndex(page.model()->index(1, BusMonitorModel::ColumnDestinationAddress));
    page.createFilter(NoFilterKind);
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].text, "Exception: There are currently no filters enabled for this column");

    page.createFilter(FilterTypeDestination);
    EXPECT_EQ(filters()->model()->rowCount(), listed + 1);
    EXPECT_EQ(filters()->filters().size(), static_cast<std::size_t>(listed + 1));  // applied
}

TEST_F(BusMonitorPageTest, SearchSelectsTheMatchingRows)
{
    for (unsigned short destination : {1, 2, 1, 3, 1})
        add(groupTelegram(destination));
    // Fewer rows than a batch: all of them still wait for the store's writer.
    const std::string toFirst = "destination == 1";
    page.onSearchFilterMatch(SearchFirstMatch, toFirst);
    EXPECT_EQ(view()->currentIndex().row(), 0);
    page.onSearchFilterMatch(SearchNextMatch, toFirst);
    EXPECT_EQ(view()->currentIndex().row(), 2);
    page.onSearchFilterMatch(SearchLastMatch, toFirst);
    EXPECT_EQ(view()->currentIndex().row(), 4);
    page.onSearchFilterMatch(SearchPreviousMatch, toFirst);
    EXPECT_EQ(view()->currentIndex().row(), 2);
    page.onSearchFilterMatch(SearchNextMatch, "destination == 9");
    EXPECT_EQ(view()->currentIndex().row(), 2);
    EXPECT_TRUE(dialogs.dialogs().empty());
}

// New telegrams meet a filter in memory, the stored ones in SQL: a filter the store cannot run there
// (an or-chain of a thousand comparisons, deeper than SQLite takes, which the parser accepts) is
// refused at Apply with the store's reason, and the search with it says why instead of finding
// nothing. A chain the store can run applies.
TEST_F(BusMonitorPageTest, AFilterTheStoreCannotRunIsRefusedAtApplyAndInTheSearch)
{
    for (unsigned short destination : {1, 2, 3})
        add(groupTelegram(destination));
    const auto chain = [](int leaves) {
        std::string expression = "destination == 1";
        for (int leaf = 2; leaf <= leaves; ++leaf)
            expression += " or destination == " + std::to_string(leaf);
        return expression;
    };
    const std::size_t applied = filters()->filters().size();
    filters()->addFilter(parseFilterExpression(chain(1000)));
    filters()->button("buttonApply")->click();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    const QString refused = dialogs.dialogs()[0].text;
    EXPECT_TRUE(refused.startsWith("Exception: Filter \"")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("cannot be applied: The recording cannot be filtered with it: Expression tree is "
                                 "too large"))
        << refused.toStdString();
    EXPECT_EQ(filters()->filters().size(), applied);
    EXPECT_TRUE(filters()->model()->isModified());

    page.onSearchFilterMatch(SearchFirstMatch, chain(1000));
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_TRUE(dialogs.dialogs()[1].text.contains("The recording cannot be searched with it: Expression tree is too "
                                                   "large"))
        << dialogs.dialogs()[1].text.toStdString();

    FilterModel* list = filters()->model();
    ASSERT_TRUE(list->setData(list->index(list->rowCount() - 1, FilterModel::ColumnExpression),
                              QString::fromStdString(chain(100))));
    filters()->button("buttonApply")->click();
    EXPECT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(filters()->filters().size(), applied + 1);
}

TEST_F(BusMonitorPageTest, DetailViewShowsTheTreeOrTheComment)
{
    auto* detail = child<QToolButton>("buttonDetailView");
    auto* tree = child<FrameInterpretationView>("detailInterpretationView");
    auto* comment = child<QPlainTextEdit>("detailTagView");
    detail->setChecked(true);  // no current row: nothing to show
    EXPECT_TRUE(child<QGroupBox>("groupBoxDetailView")->isVisible());
    EXPECT_EQ(tree->model()->rowCount(), 0);
    EXPECT_TRUE(comment->toPlainText().isEmpty());

    add(groupTelegram(1));
    add(busmon::commentPacket("KNX bus connected"));
    view()->setCurrentIndex(page.model()->index(0, 3));
    EXPECT_GT(tree->model()->rowCount(), 0);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_FALSE(comment->isVisible());
    view()->setCurrentIndex(page.model()->index(1, 3));
    EXPECT_EQ(comment->toPlainText(), "KNX bus connected");
    EXPECT_TRUE(comment->isVisible());
    EXPECT_FALSE(tree->isVisible());

    child<QToolButton>("buttonCloseDetailView")->click();
    EXPECT_FALSE(detail->isChecked());
    EXPECT_FALSE(child<QGroupBox>("groupBoxDetailView")->isVisible());
}

TEST_F(BusMonitorPageTest, HiddenColumnsAreLeftOutOfPrintingButExported)
{
    add(groupTelegram(1));
    QString html;
    QTextStream stream(&html, QIODevice::ReadWrite);
    QProgressDialog progress;
    ASSERT_TRUE(writeTableHtml(stream, progress, *view()));
    stream.flush();
    EXPECT_FALSE(html.contains("<th>Start</th>"));
    EXPECT_TRUE(html.contains("<th>Src-Addr</th>"));

    const QString path = dir.filePath("export.csv");
    ASSERT_TRUE(page.exportText(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString header = QString::fromUtf8(file.readLine());
    EXPECT_EQ(header.count(';'), 23);
    EXPECT_TRUE(header.contains(";Start;No;"));

    EXPECT_FALSE(page.exportText(dir.filePath("missing/export.csv")));
    EXPECT_EQ(dialogs.dialogs().size(), 1u);
}

}  // namespace
}  // namespace qcl
