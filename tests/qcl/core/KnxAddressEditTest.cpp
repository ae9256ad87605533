// The KNX address editors: parts by address type, one report per change, what a user types (digits,
// separators, Backspace, a paste) across the parts, the hex form and the moded widget's report on
// closing.
#include "core/KnxAddressEdit.h"
#include "core/KnxAddressSmallWidget.h"
#include "core/ModedKnxAddressWidget.h"
#include "core/SpinBox.h"

#include <Poco/Exception.h>

#include <QApplication>
#include <QClipboard>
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
    EXPECT_EQ(text(2)->selectedText(), QStringLiteral("1"));
    // The period the user types after the 0 has been moved over already.
    QTest::keyClick(part(2), Qt::Key_Period);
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
    EXPECT_EQ(text(3)->selectedText(), text(3)->text());
    QTest::keyClick(part(3), Qt::Key_Left);
    EXPECT_TRUE(hasFocus(2));
    focus(1, 0);
    QTest::keyClick(part(1), Qt::Key_Left);
    EXPECT_TRUE(hasFocus(1));
}

// What a user types, from the first part on as after a tab into the field, and the address it gives.
TEST_F(KnxAddressNavigationTest, TypedSequencesGiveTheirAddress)
{
    struct Case
    {
        unsigned short start;
        int type;
        const char* keys;
        unsigned short address;
    };
    const Case cases[] = {
        {0xFFFF, 0, "0.0.2", 0x0002},
        {0xFFFF, 0, "1.1.5", 0x1105},
        {0x0000, 0, "15.15.255", 0xFFFF},
        {0xFFFF, 0, "10.0.1", 0xA001},
        {0xFFFF, 0, "0.0.0", 0x0000},
        {0x1105, 0, "1.2", 0x1205},          // the device stays
        {0xFFFF, 0, "1.1.5\b\b\b2", 0x1200},  // Backspace empties the device, then goes back a part
        {0xFFFF, 0, "1..5", 0x1F05},        // a second separator moves on over the line
        {0xFFFF, 1, "0/0/2", 0x0002},
        {0xFFFF, 1, "1/2/3", 0x0A03},
        {0xFFFF, 1, "31/7/0", 0xFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        widget.setAddressType(c.type);
        widget.setAddress(c.start);
        part(1)->setFocus(Qt::TabFocusReason);
        text(1)->selectAll();
        // Each key goes where the focus is, as the keyboard's do.
        for (const char* key = c.keys; *key; ++key)
            QTest::keyClick(QApplication::focusWidget(), *key);
        EXPECT_EQ(widget.address(), c.address);
    }
}

// A click into a part selects it, so that the digits typed replace it.
TEST_F(KnxAddressNavigationTest, AClickIntoAPartSelectsIt)
{
    widget.setAddress(0xFFFF);
    QTest::mouseClick(text(2), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(hasFocus(2));
    EXPECT_EQ(text(2)->selectedText(), QStringLiteral("15"));
    QTest::keyClicks(part(2), "3");
    EXPECT_EQ(widget.address(), 0xF3FF);
}

// A whole address pasted into any part fills all three; other pasted text is the part's own business.
TEST_F(KnxAddressNavigationTest, APastedAddressFillsEveryPart)
{
    struct Case
    {
        int type;
        const char* pasted;
        unsigned short address;
    };
    const Case cases[] = {
        {0, "1.2.3", 0x1203},
        {0, " 1. 1.  5\n", 0x1105},
        {0, "1.2", 0x0000},    // not an address: nothing changes
        {0, "16.0.0", 0x0000},  // out of range: nothing changes
        {1, "3/4/5", 0x1C05},
        {1, "1/515", 0x0A03},
        {0, "7", 0x7000},      // a number goes into the part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        widget.setAddressType(c.type);
        widget.setAddress(0x0000);
        QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        part(1)->setFocus(Qt::TabFocusReason);
        text(1)->selectAll();
        QTest::keySequence(part(1), QKeySequence::Paste);
        EXPECT_EQ(widget.address(), c.address);
    }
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
