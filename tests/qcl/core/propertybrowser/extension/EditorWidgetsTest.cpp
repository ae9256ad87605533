/*
 * Tests two editor widgets on their own. The colour editor's dialog is replaced by a stub that
 * records each start colour and returns a scripted answer. The serial port combo box is fed by a
 * temporary port tree. The stub lets the tests press the dialog button without a real dialog
 * appearing.
 */
#include "core/propertybrowser/extension/ColorEditWidget.h"
#include "core/propertybrowser/extension/SerialPortWidget.h"

#include "FakeSerialPorts.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ColorEditWidgetTest : public ::testing::Test
{
protected:
    ColorEditWidgetTest()
    {
        // The stub counts calls, keeps the colour the dialog opens with, and returns answer; the
        // default QColor is invalid and stands for a cancelled dialog.
        widget.setColorDialog([this](const QColor& start, QWidget*) {
            ++dialogs;
            startColours.append(start);
            return answer;
        });
    }

    // The widget's second label holds the channel text.
    QString text() const { return widget.findChildren<QLabel*>().at(1)->text(); }

    qcl::ColorEditWidget widget;
    QColor answer;
    int dialogs = 0;
    QList<QColor> startColours;
};

TEST_F(ColorEditWidgetTest, ShowsTheChannelsAndReportsOnlyAChosenNewColour)
{
    QSignalSpy changes(&widget, &qcl::ColorEditWidget::valueChanged);
    widget.setValue(QColor(255, 0, 0));
    EXPECT_EQ(text(), " [255, 0, 0 ]");
    widget.setValue(QColor(255, 0, 0));
    EXPECT_EQ(changes.count(), 0);

    auto* button = widget.findChild<QToolButton*>();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(changes.count(), 0) << "a cancelled dialog changes nothing";
    answer = QColor(255, 0, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(changes.count(), 0) << "the same colour changes nothing";
    answer = QColor(0, 128, 255);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QColor>(), QColor(0, 128, 255));
    // Every dialog opened at the current red, the last one included, because the two earlier
    // answers did not change the value.
    EXPECT_EQ(startColours, (QList<QColor>{QColor(255, 0, 0), QColor(255, 0, 0), QColor(255, 0, 0)}));
}

TEST_F(ColorEditWidgetTest, ReturnAndEscapeOnTheButtonOpenNoDialog)
{
    auto* button = widget.findChild<QToolButton*>();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Escape);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(dialogs, 1) << "only the space bar presses the button";
}

TEST(SerialPortWidgetTest, ListsThePortsOrNoPort)
{
    const talvo::test::FakeSerialPorts none({});
    // With no ports the combo shows a single "No port" entry with data 0, and isPortCurrent is
    // false.
    const qcl::SerialPortWidget empty(nullptr, none.enumerator());
    ASSERT_EQ(empty.count(), 1);
    EXPECT_EQ(empty.itemText(0), "No port");
    EXPECT_EQ(empty.itemData(0), QVariant(0U));
    EXPECT_FALSE(empty.isPortCurrent());

    const talvo::test::FakeSerialPorts two({"ttyUSB0", "ttyS0"});
    const qcl::SerialPortWidget ports(nullptr, two.enumerator());
    ASSERT_EQ(ports.count(), 2);
    // ttyS0 is listed first although it was given second, and the second entry carries data 1.
    EXPECT_EQ(ports.itemText(0), two.node("ttyS0"));
    EXPECT_EQ(ports.itemText(1), two.node("ttyUSB0"));
    EXPECT_EQ(ports.itemData(1), QVariant(1U));
    EXPECT_TRUE(ports.isPortCurrent());
}

} // namespace
