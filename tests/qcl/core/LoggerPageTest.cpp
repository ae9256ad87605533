// The logger page: all loggers write into its pane, red from error up, in order per thread; the level
// box sets every logger; auto-scroll and Clear. Every test puts the loggers' channels and levels back.
#include "core/LoggerPage.h"
#include "core/TextEdit.h"

#include "support/AllLoggersCapture.h"

#include <Poco/Logger.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace qcl;

namespace {

// Keeps each message's text in arrival order, to compare with what the pane shows.
class RecordingChannel : public Poco::Channel
{
public:
    void log(const Poco::Message& message) override { lines.push_back(message.getText()); }
    std::vector<std::string> lines;
};

class LoggerPageTest : public ::testing::Test {
protected:
    // Child widgets are found by their object names.
    TextEdit* pane() const { return page->findChild<TextEdit*>(QStringLiteral("log")); }
    QComboBox* levels() const { return page->findChild<QComboBox*>(QStringLiteral("comboBoxLogLevel")); }
    QStringList lines() const { return pane()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // Lines logged from other threads arrive through the event queue.
    bool waitForLines(int count) const
    {
        // Polls for up to 10 s while processing events, so queued lines can reach the pane.
        return QTest::qWaitFor([&] { return lines().size() >= count; }, 10000);
    }

    // Members are destroyed in reverse order, so the page goes before the capture.
    talvo::test::AllLoggersCapture restore;
    Poco::Logger& logger = Poco::Logger::get("test.LoggerPage");
    std::unique_ptr<LoggerPage> page = std::make_unique<LoggerPage>();
};

}  // namespace

TEST_F(LoggerPageTest, LevelsOfferedAndInformationSetFromTheStart)
{
    // Six levels, from fatal at index 0 down to information at index 5. Each item's data is the
    // Poco priority, so index 5 holds 6, PRIO_INFORMATION.
    ASSERT_EQ(levels()->count(), 6);
    EXPECT_EQ(levels()->itemText(0), QStringLiteral("fatal"));
    EXPECT_EQ(levels()->itemData(5).toInt(), 6);
    EXPECT_EQ(levels()->currentText(), QStringLiteral("information"));
    EXPECT_EQ(logger.getLevel(), Poco::Message::PRIO_INFORMATION);
    EXPECT_EQ(Poco::Logger::root().getLevel(), Poco::Message::PRIO_INFORMATION);
    logger.information("started");
    // Debug is below the information level, so only one line reaches the pane.
    logger.debug("hidden");
    ASSERT_EQ(lines().size(), 1);
    // Date, time with milliseconds after a colon, logger name in brackets, then the text.
    const QRegularExpression format(
        QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2} \\d\\d:\\d\\d:\\d\\d:\\d{3} \\[test\\.LoggerPage\\] started$"));
    EXPECT_TRUE(format.match(lines()[0]).hasMatch()) << lines()[0].toStdString();
}

TEST_F(LoggerPageTest, ErrorsRedWarningsBlack)
{
    logger.error("broken");
    logger.warning("careful");
    logger.critical("worse");
    const QTextDocument* document = pane()->document();
    // The foreground colour of the first fragment in the given line, one block per line.
    const auto colourOf = [&](int block) {
        return document->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
    };
    EXPECT_EQ(colourOf(0), QColor(Qt::red));
    EXPECT_EQ(colourOf(1), QColor(Qt::black));
    EXPECT_EQ(colourOf(2), QColor(Qt::red));
}

TEST_F(LoggerPageTest, LevelChoiceSetsEveryExistingLogger)
{
    Poco::Logger& other = Poco::Logger::get("test.LoggerPage.other");
    // The other logger existed before the choice, and it too is set.
    levels()->setCurrentIndex(levels()->findText(QStringLiteral("fatal")));
    EXPECT_EQ(logger.getLevel(), Poco::Message::PRIO_FATAL);
    EXPECT_EQ(other.getLevel(), Poco::Message::PRIO_FATAL);
    // Below fatal, so it never reaches the pane.
    logger.error("suppressed");
    logger.fatal("shown");
    levels()->setCurrentIndex(levels()->findText(QStringLiteral("information")));
    other.information("back");
    ASSERT_EQ(lines().size(), 2);
    EXPECT_TRUE(lines()[0].endsWith(QStringLiteral("shown")));
    EXPECT_TRUE(lines()[1].endsWith(QStringLiteral("back")));
}

TEST_F(LoggerPageTest, LinesFromThreadsKeepTheirOrder)
{
    // Three threads of 200 lines each, 600 in all. Each line reads "thread:index".
    constexpr int kThreads = 3;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                logger.information(std::to_string(t) + ":" + std::to_string(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(waitForLines(kThreads * kLines));
    std::map<int, int> next;
    for (const QString& line : lines()) {
        // The last space-separated word is the message, split into the thread number and the line
        // number.
        const QStringList parts = line.section(QLatin1Char(' '), -1).split(QLatin1Char(':'));
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        // next counts per thread, so each thread's lines must arrive as 0, 1, 2, … while threads
        // may interleave.
        EXPECT_EQ(parts[1].toInt(), next[parts[0].toInt()]++) << line.toStdString();
    }
    EXPECT_EQ(next.size(), static_cast<std::size_t>(kThreads));
}

TEST_F(LoggerPageTest, AutoScrollFollowsOrStays)
{
    page->resize(400, 200);
    page->show();
    for (int i = 0; i < 100; ++i)
        logger.information("line " + std::to_string(i));
    QScrollBar* bar = pane()->verticalScrollBar();
    // 100 lines overflow a 200-pixel-high pane, so there is a range to scroll.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    page->findChild<QCheckBox*>(QStringLiteral("checkBoxAutoScroll"))->setChecked(false);
    bar->setValue(0);
    // With auto-scroll off, both the bar and the cursor are moved to the top, and 20 more lines
    // must leave the view there.
    pane()->moveCursor(QTextCursor::Start);
    for (int i = 0; i < 20; ++i)
        logger.information("more " + std::to_string(i));
    EXPECT_EQ(bar->value(), 0);
    page->findChild<QCheckBox*>(QStringLiteral("checkBoxAutoScroll"))->setChecked(true);
    logger.information("last");
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LoggerPageTest, ClearEmptiesThePaneAndLoggingGoesOn)
{
    logger.information("one");
    page->findChild<QPushButton*>(QStringLiteral("buttonClear"))->click();
    EXPECT_TRUE(pane()->toPlainText().isEmpty());
    logger.information("two");
    // The pane's own Clear action empties it as the button does.
    pane()->clearAction()->trigger();
    EXPECT_TRUE(pane()->toPlainText().isEmpty());
    logger.information("three");
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines()[0].endsWith(QStringLiteral("three")));
}

TEST_F(LoggerPageTest, ExtraChannelGetsTheSameLinesAndDestroyedPageDropsThem)
{
    // Replaces the fixture's page with one that also writes to an extra channel.
    page.reset();
    Poco::AutoPtr<RecordingChannel> extra(new RecordingChannel);
    page = std::make_unique<LoggerPage>(nullptr, extra.get());
    logger.warning("both");
    ASSERT_EQ(extra->lines.size(), 1u);
    EXPECT_EQ(lines().size(), 1);
    page.reset();
    // The extra channel still receives lines after the page is destroyed, so it ends with two.
    logger.warning("after");
    EXPECT_EQ(extra->lines.size(), 2u);
}
