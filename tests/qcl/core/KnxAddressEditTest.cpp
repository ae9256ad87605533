// The KNX address editors: parts by address type, one report per change, key navigation between the
// parts, the hex form and the moded widget's report on closing.
#include "core/KnxAddressEdit.h"
#include "core/KnxAddressSmallWidget.h"
#include "core/ModedKnxAddressWidget.h"
#include "core/SpinBox.h"

#include <Poco/Exception.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qcl;

namespace {

QString partsText(const KnxAddressEdit& edit)
{
    const QList<QLabel*> labels = edit.findChildren<QLabel*>();
    return QStringLiteral("%1%2%3%4%5")
        .arg(edit.part(1)->lineEdit()->text(), labels.at(0)->text(), edit.part(2)->lineEdit()->text(),
             labels.at(1)->text(), edit.part(3)->lineEdit()->text());
}

// A shown, active window, so that focus moves between the parts as for a user.
class KnxAddressNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }

    AddressEdit* part(int index) const { return widget.addressEdit()->part(index); }
    QLineEdit* text(int index) const { return part(index)->lineEdit(); }
    void focus(int index, int cursor)
    {
        part(index)->setFocus();
        text(index)->setCursorPosition(cursor);
    }
    bool hasFocus(int index) const { return QApplication::focusWidget() == part(index); }

    KnxAddressSmallWidget widget;
};

}  // namespace

TEST(KnxAddressSmallWidgetTest, StartsAtOneOneOneInDotsAndHex)
{
    KnxAddressSmallWidget widget;
    EXPECT_EQ(partsText(*widget.addressEdit()), QStringLiteral("1.1.1"));
    EXPECT_EQ(widget.address(), 0x1101);
    widget.setHexMode(1);
    EXPECT_EQ(widget.hexSpinBox()->text(), QStringLiteral("1101"));
    EXPECT_FALSE(widget.addressEdit()->isVisibleTo(&widget));
    EXPECT_TRUE(widget.hexSpinBox()->isVisibleTo(&widget));
    EXPECT_EQ(widget.address(), 0x1101);
}

TEST(KnxAddressSmallWidgetTest, TypeChangeShowsTheSameAddressSilently)
{
    KnxAddressSmallWidget widget;
    QSignalSpy spy(&widget, &KnxAddressSmallWidget::addressChanged);
    widget.setAddressType(1);
    EXPECT_EQ(partsText(*widget.addressEdit()), QStringLiteral("2/1/1"));
    widget.setAddressType(0);
    EXPECT_EQ(partsText(*widget.addressEdit()), QStringLiteral("1.1.1"));
    widget.setAddress(0xFFFF);
    widget.setAddressType(1);
    EXPECT_EQ(partsText(*widget.addressEdit()), QStringLiteral("31/7/255"));
    EXPECT_EQ(widget.address(), 0xFFFF);
    EXPECT_EQ(spy.count(), 1);  // setAddress only
}

TEST(KnxAddressSmallWidgetTest, EachChangeIsReportedOnceInEitherMode)
{
    KnxAddressSmallWidget widget;
    QSignalSpy spy(&widget, &KnxAddressSmallWidget::addressChanged);
    widget.addressEdit()->part(2)->setValue(3);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 0x1301u);
    EXPECT_EQ(widget.hexSpinBox()->value(), 0x1301);
    widget.setAddress(0x1301);
    EXPECT_EQ(spy.count(), 1);
    widget.setAddress(0x2345);
    EXPECT_EQ(spy.count(), 2);
    widget.setHexMode(1);
    widget.setAddress(0x2345);
    EXPECT_EQ(spy.count(), 2);
    widget.setAddress(0xABCD);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toUInt(), 0xABCDu);
    EXPECT_EQ(partsText(*widget.addressEdit()), QStringLiteral("10.11.205"));
}

TEST(KnxAddressEditTest, UnknownPartIsAnInternalError)
{
    KnxAddressEdit edit;
    try {
        edit.part(4);
        FAIL() << "part 4 exists";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Internal error: KnxAddressEdit unknown edit");
    }
}

TEST_F(KnxAddressNavigationTest, PeriodAndZeroMoveToTheNextPart)
{
    focus(1, 0);
    text(1)->clear();
    QTest::keyClick(part(1), Qt::Key_0);
    EXPECT_EQ(text(1)->text(), QStringLiteral("0"));
    EXPECT_TRUE(hasFocus(2));
    QTest::keyClick(part(2), Qt::Key_Period);
    EXPECT_TRUE(hasFocus(3));
    EXPECT_EQ(text(2)->text(), QStringLiteral("1"));
    QTest::keyClick(part(3), Qt::Key_Period);  // refused by the last part
    EXPECT_TRUE(hasFocus(3));
    EXPECT_EQ(text(3)->text(), QStringLiteral("1"));
    EXPECT_EQ(widget.address(), 0x0101);
}

TEST_F(KnxAddressNavigationTest, BackspaceAndArrowsMoveAtTheEdges)
{
    focus(3, 0);
    QTest::keyClick(part(3), Qt::Key_Backspace);
    EXPECT_TRUE(hasFocus(2));
    EXPECT_EQ(text(2)->cursorPosition(), text(2)->text().size());
    focus(3, 1);
    QTest::keyClick(part(3), Qt::Key_Backspace);  // deletes the digit, stays
    EXPECT_TRUE(hasFocus(3));
    EXPECT_TRUE(text(3)->text().isEmpty());
    QTest::keyClick(part(3), Qt::Key_Backspace);  // an empty part is set to 0 first
    EXPECT_TRUE(hasFocus(2));
    EXPECT_EQ(text(3)->text(), QStringLiteral("0"));
    focus(2, 1);
    QTest::keyClick(part(2), Qt::Key_Right);
    EXPECT_TRUE(hasFocus(3));
    EXPECT_EQ(text(3)->cursorPosition(), 0);
    QTest::keyClick(part(3), Qt::Key_Left);
    EXPECT_TRUE(hasFocus(2));
    focus(1, 0);
    QTest::keyClick(part(1), Qt::Key_Left);
    EXPECT_TRUE(hasFocus(1));
}

TEST(ModedKnxAddressWidgetTest, ModeBoxSwitchesTheForm)
{
    ModedKnxAddressWidget widget;
    ASSERT_EQ(widget.modeBox()->count(), 2);
    widget.modeBox()->setCurrentIndex(1);
    EXPECT_EQ(widget.smallWidget()->hexMode(), 1);
    widget.setMode(2);
    EXPECT_EQ(widget.smallWidget()->hexMode(), 1);
    EXPECT_EQ(widget.modeBox()->currentIndex(), 1);
    widget.setMode(0);
    EXPECT_EQ(widget.smallWidget()->hexMode(), 0);
    widget.setReadOnly(true);
    EXPECT_TRUE(widget.smallWidget()->addressEdit()->part(1)->isReadOnly());
    EXPECT_TRUE(widget.smallWidget()->hexSpinBox()->isReadOnly());
    EXPECT_FALSE(widget.modeBox()->isEnabled());
}

TEST(ModedKnxAddressWidgetTest, WithoutLiveUpdateReportsOnceOnClosing)
{
    QObject receiver;
    std::vector<unsigned> reports;
    auto edited = std::make_unique<ModedKnxAddressWidget>();
    QObject::connect(edited.get(), &ModedKnxAddressWidget::addressChanged, &receiver,
                     [&](ushort address) { reports.push_back(address); });
    edited->setLiveUpdate(false);
    edited->setAddress(0x1202);
    edited->setAddress(0x1203);
    EXPECT_TRUE(reports.empty());
    edited.reset();
    EXPECT_EQ(reports, std::vector<unsigned>{0x1203});

    reports.clear();
    auto untouched = std::make_unique<ModedKnxAddressWidget>();
    QObject::connect(untouched.get(), &ModedKnxAddressWidget::addressChanged, &receiver,
                     [&](ushort address) { reports.push_back(address); });
    untouched->setLiveUpdate(false);
    untouched.reset();
    EXPECT_TRUE(reports.empty());

    ModedKnxAddressWidget live;
    QSignalSpy spy(&live, &ModedKnxAddressWidget::addressChanged);
    live.setAddress(0x1202);
    EXPECT_EQ(spy.count(), 1);
}
