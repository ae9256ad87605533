// The value editors of the configuration table as a user meets them in the window: a double-click
// on a Value cell opens its editor, and what the user then types is what the cell gets once the
// edit ends with Return, Tab or a click elsewhere. Escape, or an editor left without typing,
// changes nothing, also for the FDSK that the module only lets write; an FDSK of zeros, or of fewer
// digits than its 16 bytes have, is refused.
#include "qtsupport/FailOnQtWarning.h"
#include "support/WindowFixture.h"

#include "core/KnxAddressSmallWidget.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QWindow>

using namespace talvo;
using namespace talvo::test;

namespace {

const char* const UnknownFdsk = "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- (only writeable)";

enum class Ending
{
    Return,
    Tab,
    ClickElsewhere,
    Escape,
};

const char* nameOf(Ending ending)
{
    switch (ending) {
    case Ending::Return: return "Return";
    case Ending::Tab: return "Tab";
    case Ending::ClickElsewhere: return "a click elsewhere";
    case Ending::Escape: return "Escape";
    }
    return "";
}

class ValueEditorsTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        makeWindow();
        openPort();
        child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
        window->show();
    }

    // Reads the module; the window is then active again, as a window manager makes it once the
    // progress dialog has gone.
    void read()
    {
        clickRead();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QTableView* table() const { return child<QTableView>("tableView"); }

    QModelIndex value(const std::string& name) const
    {
        const auto& items = window->model().device().getItems();
        for (std::size_t row = 0; row < items.size(); ++row)
            if (items[row].name == name)
                return window->model().index(static_cast<int>(row), ConfigurationModel::ValueColumn);
        ADD_FAILURE() << "no row " << name;
        return {};
    }

    // Clicks go to the window as the platform's events, so that the press, release, double-click
    // and release follow each other as under a real mouse.
    QPoint inWindow(const QWidget* widget, const QPoint& position) const
    {
        return widget->mapTo(window.get(), position);
    }

    // The table shows few rows in the offscreen screen's window: the user scrolls to the cell first.
    void doubleClick(const QModelIndex& index)
    {
        table()->scrollTo(index);
        QCoreApplication::processEvents();
        const QPoint centre = inWindow(table()->viewport(), table()->visualRect(index).center());
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    void type(const QString& keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }

    void end(Ending ending)
    {
        switch (ending) {
        case Ending::Return: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
        case Ending::Tab: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); break;
        case Ending::Escape: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
        case Ending::ClickElsewhere: {
            auto* elsewhere = child<QLineEdit>("editDeviceName");
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              inWindow(elsewhere, elsewhere->rect().center()));
            break;
        }
        }
        // The editor commits and closes from the event queue after Return.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !table()->findChild<QLineEdit*>(); }, 5000)) << "editor left open";
    }

    QtWarningsFail warningsFail;
};

TEST_F(ValueEditorsTest, WhatTheUserTypesIsWhatTheCellGets)
{
    struct Case
    {
        const char* row;
        const char* typed;
        Ending ending;
        const char* shown;
    };
    const Case cases[] = {
        {"Manufacturer Data", "CAFEBABE", Ending::Return, "CA FE BA BE"},
        {"Manufacturer Id", "1234", Ending::Tab, "12 34"},
        {"Serial Number", "00fa01020305", Ending::ClickElsewhere, "00 FA 01 02 03 05"},
        // Typing replaces the whole value; the pairs not typed are zeros.
        {"Manufacturer Data", "AB", Ending::Return, "AB 00 00 00"},
        {"Manufacturer Data", "CAFEBABE", Ending::Escape, "01 02 03 04"},
        {"Manufacturer Data", "", Ending::Return, "01 02 03 04"},
        {"Serial Number", "", Ending::ClickElsewhere, "00 FA 01 02 03 04"},
        {"FDSK", "102132435465768798A9BACBDCEDFE0F", Ending::Tab,
         "10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 0F"},
        {"FDSK", "", Ending::Return, UnknownFdsk},
        {"FDSK", "", Ending::ClickElsewhere, UnknownFdsk},
        {"FDSK", "10213243", Ending::Escape, UnknownFdsk},
    };
    read();
    ASSERT_TRUE(dialogs.dialogs().empty()) << dialogs.dialogs()[0].text.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + ", typed \"" + c.typed + "\", then " + nameOf(c.ending));
        const QModelIndex cell = value(c.row);
        // Each case starts from what the module holds.
        window->model().setItemValue(cell.row(), window->model().device().itemAt(cell.row()).deviceValue);
        const QString before = cell.data().toString();
        doubleClick(cell);
        ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "no editor open";
        type(c.typed);
        end(c.ending);
        EXPECT_EQ(value(c.row).data().toString().toStdString(), c.shown);
        // Only a value that changed is bold, and the certificate follows only an FDSK typed.
        EXPECT_EQ(value(c.row).data(Qt::FontRole).value<QFont>().bold(), c.shown != before);
        const bool fdskTyped = c.row == std::string("FDSK") && c.shown != before;
        EXPECT_EQ(value("ETS certificate").data().toString().isEmpty(), !fdskTyped);
        EXPECT_TRUE(dialogs.dialogs().empty());
    }
}

TEST_F(ValueEditorsTest, AnFdskOfZerosIsRefused)
{
    read();
    window->model().setWriteChecked("FDSK", true);
    doubleClick(value("FDSK"));
    type(QString(32, QLatin1Char('0')));
    end(Ending::Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs.dialogs().empty(); }, 5000));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[0].title, "FDSK");
    EXPECT_EQ(dialogs.dialogs()[0].text,
              "An FDSK of 16 zero bytes is no key; the entry was not taken and the FDSK stays as it was.");
    EXPECT_EQ(value("FDSK").data().toString().toStdString(), UnknownFdsk);
    EXPECT_TRUE(window->model().selectedItems().empty());
    EXPECT_TRUE(value("ETS certificate").data().toString().isEmpty());
}

// The FDSK is taken only with all its 16 bytes: a shorter entry, however it ends, is refused with
// a box, and the cell keeps what it had, unknown or known. Other items keep their padding (above).
TEST_F(ValueEditorsTest, AShortFdskIsRefusedAndTheCellKeepsItsValue)
{
    const QString refusal = "An FDSK of 16 bytes needs all its 32 hex digits; the entry was not taken and the FDSK "
                            "stays as it was.";
    const char* const known = "10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 0F";
    read();
    window->model().setWriteChecked("FDSK", true);
    for (const char* before : {UnknownFdsk, known}) {
        if (before == known)
            window->model().setData(value("FDSK"), known);
        for (Ending ending : {Ending::Return, Ending::Tab, Ending::ClickElsewhere}) {
            SCOPED_TRACE(std::string(before) + ", typed \"0A\", then " + nameOf(ending));
            const std::size_t boxes = dialogs.dialogs().size();
            doubleClick(value("FDSK"));
            ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "no editor open";
            type("0A");
            end(ending);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.dialogs().size() > boxes; }, 5000));
            QCoreApplication::processEvents();
            ASSERT_EQ(dialogs.dialogs().size(), boxes + 1);
            EXPECT_EQ(dialogs.dialogs().back().kind, "warning");
            EXPECT_EQ(dialogs.dialogs().back().title, "FDSK");
            EXPECT_EQ(dialogs.dialogs().back().text, refusal);
            EXPECT_EQ(value("FDSK").data().toString().toStdString(), before);
        }
    }
    EXPECT_EQ(window->model().device().itemById(FdskItem).value,
              (Bytes{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F}));
}

}  // namespace
