// The bus monitor model: packets from other threads become numbered rows in batches; filters drop,
// hide and tag them; Clear, open and save through the store; and what the table shows under each
// role for rows from the window of recent rows and for rows read back from a telegram-list file.
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorTexts.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include "qtsupport/FailOnQtWarning.h"
#include "support/HeldFilter.h"
#include "support/IntakeWaiting.h"
#include "support/LogCapture.h"
#include "support/StoreTesting.h"
#include "support/busmon/BusmonPackets.h"

#include "connector/TagPacket.h"
#include "filter/Filter.h"

#include <Poco/LocalDateTime.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFont>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace qcl {
namespace {

namespace busmon = talvo::test::busmon;
using talvo::test::filterOf;
using talvo::test::waitForIntake;

// A group telegram to the destination (a 16-bit group address).
vormek::connector::PacketPtr toGroup(unsigned short destination)
{
    // Only the destination is set; every other field keeps LData's defaults, so packets from this
    // helper differ from one another only in their destination.
    busmon::LData telegram;
    telegram.destination = destination;
    return busmon::knxPacket(telegram.cemi());
}

// Each test gets its own temporary folder, a fresh model and an item-model tester attached to it;
// in Warning mode the tester reports any breach of the item-model contract as a Qt warning instead
// of aborting.
class BusMonitorModelTest : public talvo::test::FailOnQtWarning {
protected:
    // Hands the packets to the model from another thread, as a port's notification thread does,
    // then lets the GUI thread insert them.
    void deliver(const std::vector<vormek::connector::PacketPtr>& packets, int direction = 0)
    {
        // The thread captures the packets and direction by reference, which holds only because it
        // is joined before deliver returns.
        std::thread delivering([&] {
            for (const auto& packet : packets)
                model.addTelegram(packet, direction);
        });
        delivering.join();
        // waitForRows runs after the join, so every addTelegram call has returned and the wait
        // covers the whole batch, not part of it.
        EXPECT_TRUE(talvo::test::waitForRows(model));
    }

    // Reads a cell through the public data method, as a view does, so role handling and formatting
    // are exercised too.
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model.data(model.index(row, column), role);
    }

    // Lists the Num column's text row by row; rows a filter dropped or hid are absent, so gaps in
    // the numbers show which telegrams were filtered out.
    std::vector<std::string> numbers() const
    {
        std::vector<std::string> shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.push_back(cell(row, BusMonitorModel::ColumnNumber).toString().toStdString());
        return shown;
    }

    // Saving clears the model's modified state as a side effect, which the filter test checks
    // right after; the count comes straight from the saved file's telegram_log table, so hidden
    // rows are included.
    long long storedRows(const std::string& path)
    {
        model.save(path);
        return talvo::test::StoreFile(path).number("select count(*) from telegram_log");
    }

    // A telegram-list file of count telegrams to group 9, recorded with the filters.
    std::string recordFile(const char* name, int count, const Filters& filters)
    {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        // A separate recorder model builds the file so the fixture's model and its numbering stay
        // untouched; waitForIntake before save makes sure all count telegrams have passed the
        // intake.
        BusMonitorModel recorder;
        recorder.setFilters(filters);
        for (int n = 0; n < count; ++n)
            recorder.addTelegram(toGroup(9), 0);
        EXPECT_TRUE(waitForIntake(recorder));
        recorder.save(path);
        return path;
    }

    QTemporaryDir dir;
    BusMonitorModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(BusMonitorModelTest, FiltersDropHideAndTagAndTheFirstMatchDecides)
{
    // Starting from the model's current list keeps whatever filters it already has, built-ins
    // included, ahead of the ones added here.
    Filters filters(model.filters());
    filters.add(filterOf("destination == 2", FilterActionDrop));
    filters.add(filterOf("destination == 3", FilterActionHide));
    filters.add(filterOf("destination == 4", FilterActionTag, "black", FontStyleBold | FontStyleItalic));
    filters.add(filterOf("destination == 5", FilterActionTag, "yellow"));
    filters.add(filterOf("destination == 6", FilterActionTag, "", FontStyleBold));
    filters.add(filterOf("destination >= 4", FilterActionDrop));  // later matches change nothing
    model.setFilters(filters);

    QSignalSpy modified(&model, &BusMonitorModel::modified);
    deliver({toGroup(1), toGroup(2), toGroup(3), toGroup(4), toGroup(5), toGroup(6)});
    // Worked case: six telegrams numbered 1 to 6; group 2 is dropped and group 3 hidden, yet
    // groups 4 to 6 keep numbers 4 to 6, so a dropped or hidden telegram still uses up its number.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"0001", "0004", "0005", "0006"}));
    // The six telegrams arrive as one batch, so modified is emitted once, not once per row.
    EXPECT_EQ(modified.count(), 1);
    EXPECT_TRUE(model.isModified());

    struct Look {
        int row;
        QVariant background;
        QVariant foreground;
        bool bold;
        bool italic;
    };
    // Rows 0 to 3 are groups 1, 4, 5 and 6. A black tag gets white text while a yellow one gets no
    // foreground; bold and italic follow the filter's font style alone, and every row has the same
    // font family.
    const Look looks[] = {
        {0, QVariant(), QVariant(), false, false},
        {1, QColor("black"), QColor(Qt::white), true, true},
        {2, QColor("yellow"), QVariant(), false, false},
        {3, QVariant(), QVariant(), true, false},
    };
    for (const Look& look : looks) {
        // Columns 0, 3 and 22 are the first, a middle and the last of the 23 columns, so the look
        // applies across the whole row.
        for (int column : {0, 3, 22}) {
            EXPECT_EQ(cell(look.row, column, Qt::BackgroundRole), look.background) << look.row;
            EXPECT_EQ(cell(look.row, column, Qt::ForegroundRole), look.foreground) << look.row;
            const auto font = cell(look.row, column, Qt::FontRole).value<QFont>();
            EXPECT_EQ(font.family(), "Courier New");
            EXPECT_EQ(font.bold(), look.bold) << look.row;
            EXPECT_EQ(font.italic(), look.italic) << look.row;
        }
    }
    // The hidden telegram is stored, the dropped one is not.
    EXPECT_EQ(storedRows(dir.filePath("f.qtlg").toStdString()), 5);
    // Saving through storedRows has cleared the modified flag that the delivery set.
    EXPECT_FALSE(model.isModified());
}

TEST_F(BusMonitorModelTest, TelegramsQueuedBeforeTheGuiThreadRunsMakeOneInsertion)
{
    // Two spies separate the model's own insert signal from Qt's rowsInserted, so the test checks
    // both that one batch was signalled and that it became one insertion.
    QSignalSpy inserts(&model, &BusMonitorModel::insert);
    QSignalSpy rows(&model, &QAbstractItemModel::rowsInserted);
    std::thread delivering([&] {
        for (unsigned short group = 1; group <= 3; ++group)
            model.addTelegram(toGroup(group), 1);
    });
    delivering.join();
    // Waiting only for the intake, without running events, leaves the three rows pending: they
    // reach the table only when the GUI thread processes its events.
    ASSERT_TRUE(waitForIntake(model));
    EXPECT_TRUE(model.hasPendingTelegrams());
    EXPECT_EQ(model.rowCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.hasPendingTelegrams());
    EXPECT_EQ(inserts.count(), 1);
    ASSERT_EQ(rows.count(), 1);
    // rowsInserted carries parent, first and last, so arguments 1 and 2 being 0 and 2 mean a
    // single insertion of rows 0 to 2.
    EXPECT_EQ(rows[0][1].toInt(), 0);
    EXPECT_EQ(rows[0][2].toInt(), 2);
    EXPECT_EQ(cell(2, BusMonitorModel::ColumnNumber).toString(), "0003");
    EXPECT_EQ(cell(0, BusMonitorModel::ColumnInterface).toString(), "Test interface");
    EXPECT_EQ(cell(0, BusMonitorModel::ColumnTelegram).toString(), "29 00 BC E0 11 05 00 01 01 00 81");
    // Direction 1 passed to addTelegram reads back as "Tx".
    EXPECT_EQ(model.rowAt(0)->direction, "Tx");
    EXPECT_EQ(cell(0, BusMonitorModel::ColumnDirection, Qt::DecorationRole).value<QPixmap>().isNull(), false);
    // A valid index as parent yields no rows and no columns: the model is a flat table.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.columnCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.columnCount(), 23);
}

// A packet whose description waits until the test lets it go.
class HeldPacket : public vormek::connector::Packet {
public:
    // The one-byte payload is enough for a Packet; what matters is toProperties, which first tells
    // the test the description has started and then blocks the intake thread until the shared
    // future is released.
    explicit HeldPacket(std::shared_future<void> release) : Packet(std::vector<unsigned char>{0x29}), _release(release) {}
    void toProperties(vormek::utility::PropertyCollection& target) const override
    {
        described.set_value();
        _release.wait();
        Packet::toProperties(target);
    }
    // Mutable because toProperties is const; a second toProperties call on the same packet would
    // set the promise twice and throw std::future_error, so each HeldPacket must be described once
    // only.
    mutable std::promise<void> described;

private:
    std::shared_future<void> _release;
};

TEST_F(BusMonitorModelTest, ClearDuringIntakeKeepsTheTelegramBeingBuiltOutAndRestartsAtOne)
{
    deliver({toGroup(1), toGroup(2)});
    std::promise<void> release;
    auto held = std::make_shared<HeldPacket>(release.get_future().share());
    std::thread delivering([&] { model.addTelegram(held, 0); });
    // From here the intake thread is inside toProperties with the third telegram, so
    // removeAllTelegrams runs while that row is being built.
    held->described.get_future().wait();
    model.removeAllTelegrams();
    release.set_value();
    delivering.join();
    // Once released, the telegram that was being built when Clear ran must not appear: after
    // events are processed the table is still empty and nothing is pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.hasPendingTelegrams());

    deliver({toGroup(3)});
    // Numbering restarts at 1 after Clear, and the saved file holds only this row, not the two
    // delivered before.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"0001"}));
    EXPECT_EQ(storedRows(dir.filePath("c.qtlg").toStdString()), 1);
}

// A model whose intake holds a few telegrams.
class SmallIntakeModel : public BusMonitorModel {
public:
    static constexpr std::size_t Room = 4;
    // The third constructor argument sets the intake's room to Room telegrams.
    SmallIntakeModel() : BusMonitorModel(std::make_shared<SqliteRowStore>(), nullptr, Room) {}
};

// While the intake thread is busy with one telegram, the delivering thread goes on into the intake;
// what finds it full is lost: counted, the count handed to the GUI thread, and the lost telegrams'
// numbers left out of the table. Clear starts the count again.
TEST_F(BusMonitorModelTest, TelegramsFindingTheIntakeFullAreCountedAndTheirNumbersLeftOut)
{
    constexpr int Room = static_cast<int>(SmallIntakeModel::Room);
    SmallIntakeModel small;
    Filters filters(small.filters());
    auto held = std::make_shared<talvo::test::HeldFilter>(3);
    const talvo::test::LetGoAtEnd letGoAtEnd(*held);
    filters.add(held);
    small.setFilters(filters);
    QSignalSpy shown(&small, &BusMonitorModel::lostTelegramsChanged);
    std::thread delivering([&] {
        small.addTelegram(toGroup(3), 0);
        // Waiting for judging ensures the intake thread has taken telegram 1 and is blocked in the
        // filter before the burst starts.
        held->judging.get_future().wait();
        // Worked trace with Room 4: telegram 1 (group 3) is held in the filter; of the six that
        // follow, 2 to 5 fill the queue and 6 and 7 find it full. The backlog of Room + 1 counts
        // the held one too, and two are lost.
        for (int n = 0; n < Room + 2; ++n)
            small.addTelegram(toGroup(1), 0);
    });
    delivering.join();
    EXPECT_EQ(small.lostTelegramCount(), 2u);
    EXPECT_EQ(small.intakeBacklog(), SmallIntakeModel::Room + 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.count(), 1);
    // Both losses reach the GUI thread in one lostTelegramsChanged signal carrying the total, 2.
    EXPECT_EQ(shown[0][0].toUInt(), 2u);

    held->letGo();
    // The next telegram comes once the intake has room again, as it would on a quieter bus.
    ASSERT_TRUE(talvo::test::waitForIntake(small));
    // This telegram is sent only after the intake has drained; it gets number 8, after the lost 6
    // and 7.
    std::thread([&] { small.addTelegram(toGroup(2), 0); }).join();
    ASSERT_TRUE(talvo::test::waitForRows(small));
    std::vector<int> numbers;
    for (int row = 0; row < small.rowCount(); ++row)
        numbers.push_back(small.rowAt(row)->number);
    // The lost numbers 6 and 7 stay as a gap and are not given out again.
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 8}));

    small.removeAllTelegrams();
    // Clear resets the lost count and signals the new value, 0, as well.
    EXPECT_EQ(small.lostTelegramCount(), 0u);
    ASSERT_EQ(shown.count(), 2);
    EXPECT_EQ(shown[1][0].toUInt(), 0u);
}

class ThrowingPacket : public vormek::connector::Packet {
public:
    ThrowingPacket() : Packet(std::vector<unsigned char>{0x29, 0x00}) {}
    // Throws from the description step; the failing-packets test expects this to be logged as a
    // warning carrying the exception's message, with the row itself kept.
    void toProperties(vormek::utility::PropertyCollection&) const override
    {
        throw Poco::DataFormatException("bad frame");
    }
};

TEST_F(BusMonitorModelTest, FailingPacketsAreLoggedAndOnlyTheUndatedOneIsLost)
{
    talvo::test::LogCapture log("qcl.BusmonitorModel");
    // setMetadataEnabled is static, so it is turned back on at once; left off, it would carry over
    // to every packet made later in this process.
    vormek::connector::Packet::setMetadataEnabled(false);
    auto undated = busmon::knxPacket(busmon::LData().cemi());
    vormek::connector::Packet::setMetadataEnabled(true);
    // The undated packet fails with an error and no row, though it has already taken number 1; the
    // throwing packet fails only in its description, is logged as a warning and still becomes row
    // 0002.
    deliver({undated, std::make_shared<ThrowingPacket>()});

    ASSERT_EQ(log.texts(Poco::Message::PRIO_ERROR).size(), 1u);
    // rfind with start position 0 can only match at the beginning, so this is a starts-with check
    // on the error text.
    EXPECT_EQ(log.texts(Poco::Message::PRIO_ERROR)[0].rfind("Error in onPacketIndication Not found", 0), 0u)
        << log.texts(Poco::Message::PRIO_ERROR)[0];
    ASSERT_EQ(log.texts(Poco::Message::PRIO_WARNING).size(), 1u);
    EXPECT_EQ(log.texts(Poco::Message::PRIO_WARNING)[0], "Warning in fillPropertyCollection Bad data format: bad frame");
    // The undated packet used up number 1.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"0002"}));
}

TEST_F(BusMonitorModelTest, OpenGoesOnNumberingFromTheFileAndPutsTheBuiltInFiltersBack)
{
    Filters own;
    own.add(filterOf("destination == 9", FilterActionTag, "red"));
    const std::string path = recordFile("57.qtlg", 57, own);
    // Renumbering the last stored telegram to 10000 makes the file's highest number differ from
    // its row count, so the test can tell which one numbering continues from.
    talvo::test::StoreFile(path).exec("update telegram_log set number = 10000 where number = 57");

    // A telegram delivered first gives open a recording to replace; modified is spied only
    // afterwards, so the single emission counted comes from open.
    deliver({toGroup(1)});
    QSignalSpy modified(&model, &BusMonitorModel::modified);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.open(path);
    // open resets the model once and emits modified once, yet leaves it unmodified: a freshly
    // opened file has no unsaved changes.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_FALSE(model.isModified());
    EXPECT_EQ(model.rowCount(), 57);
    std::vector<std::int32_t> types;
    // After open, the built-in filters come first and inactive, followed by the custom tag filter
    // the file was recorded with.
    for (const FilterPtr& filter : model.filters()) {
        types.push_back(filter->settings().type);
        if (filter->settings().type != FilterTypeCustom)
            EXPECT_FALSE(filter->settings().active);
    }
    EXPECT_EQ(types, (std::vector<std::int32_t>{FilterTypeHideLinkAcks, FilterTypeHideDataConfirms, FilterTypeCustom}));
    EXPECT_EQ(model.filters().begin()[0]->settings().name, "Hide KNX LL-ACKs");
    EXPECT_EQ(model.filters().begin()[1]->settings().expression, "message_code == 46");

    // Rows read back from the file, twice (the second time from the store's cache).
    for (int pass = 0; pass < 2; ++pass) {
        // Row 56 is the last of 57; numbers are zero-padded to four digits, so 2 reads "0002"
        // while 10000 is shown as is.
        EXPECT_EQ(cell(56, BusMonitorModel::ColumnNumber).toString(), "10000");
        EXPECT_EQ(cell(1, BusMonitorModel::ColumnNumber).toString(), "0002");
        // The red tag comes from the filter stored in the file, which open brought back.
        EXPECT_EQ(cell(1, 0, Qt::BackgroundRole).value<QColor>(), QColor("red"));
        EXPECT_EQ(cell(1, BusMonitorModel::ColumnTelegram).toString(), "29 00 BC E0 11 05 00 09 01 00 81");
        EXPECT_TRUE(model.rowAt(1)->interpreted);
    }
    vormek::utility::PropertyCollection properties;
    model.telegramProperties(1, properties);
    EXPECT_EQ(properties.getProperty("destination").convert<int>(), 9);

    deliver({toGroup(2)});
    // The next live telegram gets 10001, one more than the highest number in the file, not 58.
    EXPECT_EQ(cell(57, BusMonitorModel::ColumnNumber).toString(), "10001");
}

// A stored row whose properties the interpreter cannot read (a security control field that is not
// a number) gives empty cells under every role instead of an exception into the view.
TEST_F(BusMonitorModelTest, DataLetsNoExceptionOutForAnyRole)
{
    const std::string path = recordFile("bad-props.qtlg", 2, Filters(model.filters()));
    {
        // Scoped in braces so this handle on the file is gone before model.open reads it.
        talvo::test::StoreFile file(path);
        ASSERT_TRUE(file.exec("update telegram_prop set val = 'SecureApdu' where attr = 'apdu.frame.name' and "
                              "telegram_id = (select id from telegram_log where number = 2)"));
        ASSERT_TRUE(file.exec("insert into telegram_prop (telegram_id, attr, val) "
                              "select id, 'apdu.scf', 'x' from telegram_log where number = 2"));
    }
    model.open(path);
    ASSERT_EQ(model.rowCount(), 2);
    // Row 1 is untouched and reads normally; only row 2 is damaged.
    EXPECT_EQ(cell(0, BusMonitorModel::ColumnNumber).toString(), "0001");
    for (int column = 0; column < model.columnCount(); ++column) {
        // Roles 0 to UserRole + 1 cover every standard Qt role and the first two user roles.
        for (int role = 0; role <= Qt::UserRole + 1; ++role) {
            QVariant value;
            EXPECT_NO_THROW(value = cell(1, column, role)) << column << " " << role;
            if (role != Qt::TextAlignmentRole)  // by column, without the row
                EXPECT_FALSE(value.isValid()) << column << " " << role;
        }
    }
}

// A telegram being judged while the GUI thread replaces the filters or opens a file ends up judged
// by the list in force for the recording it lands in: the change waits for it. The telegram is let
// go once the change is over, or after a second when the change is waiting for it; a change that
// does not wait is thus over before the telegram lands, which then lands judged by the old list.
TEST_F(BusMonitorModelTest, SetFiltersAndOpenWaitForTheTelegramBeingJudged)
{
    Filters hideAll;
    hideAll.add(filterOf("destination == 3", FilterActionHide));
    // five is recorded with the model's current filters, before the loop installs the held ones.
    const std::string five = recordFile("five.qtlg", 5, Filters(model.filters()));
    const struct {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> shown;
    } cases[] = {
        {"setFilters", [&] { model.setFilters(hideAll); }, {"0001", "0002"}},
        {"open", [&] { model.open(five); }, {"0001", "0002", "0003", "0004", "0005"}},
    };
    // Each case starts from an empty recording with only the held filter, so telegrams 1 and 2
    // land and telegram 3 blocks in the filter while the change runs.
    for (const auto& c : cases) {
        model.removeAllTelegrams();
        Filters held;
        auto filter = std::make_shared<talvo::test::HeldFilter>(3);
        held.add(filter);
        model.setFilters(held);
        deliver({toGroup(1), toGroup(2)});
        std::thread delivering([&] { model.addTelegram(toGroup(3), 0); });
        filter->judging.get_future().wait();
        std::promise<void> changed;
        std::thread releaser([&] {
            // If the change waits for telegram 3, it blocks until this one-second timeout lets the
            // filter go; if it does not wait, changed is set as soon as it returns, telegram 3
            // lands afterwards judged by the old list, and the expected rows no longer match.
            changed.get_future().wait_for(std::chrono::seconds(1));
            filter->letGo();
        });
        c.change();
        changed.set_value();
        releaser.join();
        delivering.join();
        QCoreApplication::processEvents();
        // For setFilters, telegram 3 ends up hidden by the new list; for open, the file's five
        // rows replace everything delivered before.
        EXPECT_EQ(numbers(), c.shown) << c.name;
    }
    deliver({toGroup(4)});
    // After the open case the recording is the five-row file, so the next telegram continues at 6.
    EXPECT_EQ(numbers().back(), "0006");
}

TEST_F(BusMonitorModelTest, OpenOfAnUnreadableFileKeepsTheRecording)
{
    deliver({toGroup(1), toGroup(2)});
    const std::string path = dir.filePath("bad.qtlg").toStdString();
    QFile bad(QString::fromStdString(path));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a database");
    bad.close();
    QSignalSpy begun(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy ended(&model, &QAbstractItemModel::modelReset);
    // Opening throws, yet the reset is both begun and ended, so no view is left inside an
    // unfinished reset, and the earlier recording and its numbering survive.
    EXPECT_ANY_THROW(model.open(path));
    EXPECT_EQ(begun.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"0001", "0002"}));
    deliver({toGroup(3)});
    EXPECT_EQ(cell(2, BusMonitorModel::ColumnNumber).toString(), "0003");
}

TEST_F(BusMonitorModelTest, HeaderNamesIconsAndAlignment)
{
    const auto header = [&](int section, int role) { return model.headerData(section, Qt::Horizontal, role); };
    // Icon-only columns such as 2 and 5 show no header text; their names are given under UserRole.
    EXPECT_EQ(header(2, Qt::DisplayRole).toString(), "");
    EXPECT_EQ(header(2, Qt::UserRole).toString(), "Protocol");
    EXPECT_EQ(header(5, Qt::UserRole).toString(), "Direction");
    EXPECT_FALSE(header(2, Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_FALSE(header(5, Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_FALSE(header(1, Qt::DecorationRole).isValid());
    EXPECT_EQ(header(1, Qt::DisplayRole).toString(), "Num");
    EXPECT_EQ(header(22, Qt::DisplayRole).toString(), "LL-Ack");
    EXPECT_EQ(header(16, Qt::ToolTipRole).toString(), "KNX Transport Layer Sequence Number");
    EXPECT_EQ(header(4, Qt::WhatsThisRole).toString(), "Capture Interface");
    EXPECT_EQ(header(16, Qt::TextAlignmentRole).toInt(), 132);
    // Section 30 lies past the 23 columns yet still gets an alignment, while its display text is
    // invalid.
    EXPECT_EQ(header(30, Qt::TextAlignmentRole).toInt(), 129);
    EXPECT_EQ(header(3, Qt::TextAlignmentRole).toInt(), 129);
    EXPECT_FALSE(header(30, Qt::DisplayRole).isValid());
    // Only horizontal headers have data; vertical ones are invalid.
    EXPECT_FALSE(model.headerData(1, Qt::Vertical, Qt::DisplayRole).isValid());
}

TEST_F(BusMonitorModelTest, CellsOfCommentOtherProtocolAndMissingRows)
{
    // A packet whose protocol is set to ft12, which has no icon of its own.
    auto ft12 = std::make_shared<vormek::connector::Packet>(std::vector<unsigned char>{0x10, 0x40, 0x40, 0x16});
    ft12->setProtocol("ft12");
    deliver({busmon::commentPacket("KNX bus connected"), ft12, toGroup(1)});
    ASSERT_EQ(model.rowCount(), 3);
    // The comment: tag icon and no protocol text, no direction icon, the comment as telegram.
    EXPECT_FALSE(cell(0, 2, Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_FALSE(cell(0, 2).isValid());
    EXPECT_FALSE(cell(0, 5, Qt::DecorationRole).isValid());
    EXPECT_EQ(cell(0, 3).toString(), "KNX bus connected");
    EXPECT_EQ(cell(0, 0, Qt::BackgroundRole).value<QColor>(), QColor("tomato"));  // the global comment filter
    // Another protocol: its name and no icon.
    EXPECT_EQ(cell(1, 2).toString(), "ft12");
    EXPECT_FALSE(cell(1, 2, Qt::DecorationRole).isValid());
    EXPECT_FALSE(cell(1, 0, Qt::DecorationRole).isValid());
    // The KNX telegram gets a direction icon, unlike the comment row.
    EXPECT_TRUE(cell(2, 5, Qt::DecorationRole).isValid());
    // Alignment by column.
    EXPECT_EQ(cell(2, 12, Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_EQ(cell(2, 16, Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_EQ(cell(2, 8, Qt::TextAlignmentRole).toInt(), 130);
    // Column 7 has no alignment at all, unlike columns 8, 12 and 16.
    EXPECT_FALSE(cell(2, 7, Qt::TextAlignmentRole).isValid());
    // The time column uses the same timestampText tested below, fed from the row's UTC timestamp.
    EXPECT_EQ(cell(2, 6).toString(), timestampText(Poco::Timestamp::fromUtcTime(model.rowAt(2)->timestamp)));
    EXPECT_FALSE(cell(2, 0).isValid());
    EXPECT_FALSE(cell(2, 5).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());

    talvo::test::LogCapture log("qcl.BusmonitorModel");
    // A position past the three rows still yields a non-null row, empty and numbered 0, and each
    // such lookup logs: two calls give two log lines.
    const RowPtr missing = model.rowAt(7);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->number, 0);
    EXPECT_TRUE(missing->telegram_string.isEmpty());
    model.rowAt(7);
    EXPECT_EQ(log.count("Unable to find row for index 7"), 2);
}

TEST(BusMonitorTextsTest, TelegramTimestampAndIconTexts)
{
    vormek::utility::PropertyCollection comment;
    comment.setProperty("qcl.telegram", std::string("Hello"));
    comment.setProperty("frame.data", std::vector<unsigned char>{1});
    // qcl.telegram wins over frame.data when both are set.
    EXPECT_EQ(telegramText(comment), "Hello");
    vormek::utility::PropertyCollection bytes;
    bytes.setProperty("frame.data", std::vector<unsigned char>{0x29, 0x00, 0xBC});
    // Bytes are written as upper-case hex pairs separated by spaces.
    EXPECT_EQ(telegramText(bytes), "29 00 BC");
    vormek::utility::PropertyCollection other;
    other.setProperty("b", 2);
    other.setProperty("a", std::string("x"));
    // Without either key, every property is listed as name::value with a newline after each; here
    // "a" comes before "b" although "b" was set first.
    EXPECT_EQ(telegramText(other), "a::x\nb::2\n");
    vormek::utility::PropertyCollection wrong;
    wrong.setProperty("qcl.telegram", 5);
    // A qcl.telegram of the wrong type throws instead of falling back to the bytes or the listing;
    // an empty value throws a different exception.
    EXPECT_THROW(telegramText(wrong), Poco::BadCastException);
    wrong.setProperty("qcl.telegram", Poco::Dynamic::Var());
    EXPECT_THROW(telegramText(wrong), Poco::InvalidAccessException);

    // Local date and time, then milliseconds padded to three digits after a space.
    EXPECT_EQ(timestampText(Poco::LocalDateTime(2024, 3, 5, 14, 7, 9, 42).timestamp()), "2024-03-05 14:07:09 042");

    const std::pair<const char*, const char*> icons[] = {
        {"knx", ":/images/knx.png"},
        {"tag", ":/images/tag.png"},
        {"kivo", ":/images/kivo.png"},
        {"kivo.host_security", ":/images/kivo_host_security.png"},
        {"ft12", ""},
        {"KNXnet/IP", ""},
    };
    // Known protocols map to resource paths and others to an empty string, which the cell tests
    // show as no icon.
    for (const auto& [protocol, path] : icons)
        EXPECT_EQ(protocolIconPath(protocol), path) << protocol;
}

}  // namespace
}  // namespace qcl
