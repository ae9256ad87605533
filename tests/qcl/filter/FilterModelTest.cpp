// The filter list model and its cell editors: what each column shows and accepts, the colours of
// tagged rows, the applied list against the edited rows, and the editors' commit and cancel paths.
#include "core/Luminance.h"
#include "filter/FilterDelegate.h"
#include "filter/FilterExpression.h"
#include "filter/FilterModel.h"
#include "qtsupport/FailOnQtWarning.h"

#include <Poco/Exception.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace qcl {
namespace {

// makeFilter parses the expression and then sets type, name and colour. Name defaults to "f" and
// colour to empty, meaning no tag colour.
FilterPtr makeFilter(const std::string& expression, std::int32_t type = FilterTypeCustom,
                     const std::string& name = "f", const std::string& color = "")
{
    FilterPtr filter = parseFilterExpression(expression);
    filter->settings().type = type;
    filter->settings().name = name;
    filter->settings().color = color;
    return filter;
}

// The fixture applies three filters. Row 0 has the link-ack hiding type, which the model treats as
// built in. Rows 1 and 2 are tag filters coloured dark and light. Tests then check the model
// against these rows.
class FilterModelTest : public talvo::test::FailOnQtWarning
{
protected:
    void SetUp() override
    {
        FailOnQtWarning::SetUp();
        applied.add(makeFilter("frame_format like l_ack", FilterTypeHideLinkAcks, "Hide KNX LL-ACKs"));
        applied.add(makeFilter("message_code == 41", FilterTypeMessageCode, "codes", "midnightblue"));
        applied.add(makeFilter("source in [1]", FilterTypeSource, "sources", "lightblue"));
        // setFilters fills the table rows and also records the applied list that apply and revert
        // use.
        model.setFilters(applied);
    }

    // cell reads one model cell in the given role; an index outside the table yields an invalid
    // QVariant.
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model.index(row, column).data(role);
    }
    // edit returns setData's own verdict, so a refused edit shows up as false.
    bool edit(int row, int column, const QVariant& value)
    {
        return model.setData(model.index(row, column), value, Qt::EditRole);
    }

    // Members are built in declaration order, so model exists before tester, which attaches to it
    // on construction.
    Filters applied;
    FilterModel model;
    // The Warning mode makes the tester report what it finds as Qt warnings instead of QtTest
    // failures.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

// The expected values fix the weighting: white 255, black 0, yellow 225 and a mid grey 127.
TEST(LuminanceTest, WeighsTheComponents)
{
    const std::vector<std::pair<QColor, int>> cases = {
        {Qt::white, 255}, {Qt::black, 0}, {Qt::yellow, 225}, {QColor("orange"), 173},
        {QColor("darkgray"), 168}, {QColor("gray"), 127}, {QColor(186, 186, 186), 186},
    };
    for (const auto& [color, expected] : cases)
        EXPECT_EQ(luminance(color), expected) << color.name().toStdString();
}

// Every external type from 0 to 10 has a name. Both internal types share one text, and anything
// else, negatives included, reads "unknown". Only 0xFF00 and 0xFF01 count as internal; 0xFF02 does
// not.
TEST(FilterTypeTextTest, NamesEveryKind)
{
    const std::vector<std::pair<std::int32_t, const char*>> cases = {
        {0, "custom"},      {1, "knx mc"},        {2, "knx src"},      {3, "knx dest"},  {4, "knx hop"},
        {5, "knx tpdu"},    {6, "knx apci"},      {7, "kivo service"}, {8, "kivo start"}, {9, "kivo no"},
        {10, "port"},       {0xFF00, "quillet"},  {0xFF01, "quillet"}, {11, "unknown"},  {-1, "unknown"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_STREQ(filterTypeText(type), text) << type;
    EXPECT_TRUE(isInternalFilterType(0xFF00));
    EXPECT_TRUE(isInternalFilterType(0xFF01));
    EXPECT_FALSE(isInternalFilterType(0xFF02));
}

// The six columns are Type, Name, Active, Action, Colour and Expression. In EditRole the Action
// cell holds a number: 2 shows "Tag", 1 "Hide", 0 "Drop", and any other number is stored as Tag.
TEST_F(FilterModelTest, ShowsTheSettingsAndTheirColours)
{
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Expression"));
    EXPECT_EQ(cell(1, 0).toString(), QStringLiteral("knx mc"));
    EXPECT_EQ(cell(1, 1).toString(), QStringLiteral("codes"));
    EXPECT_EQ(cell(1, 2).toString(), QStringLiteral("Active"));
    EXPECT_EQ(cell(1, 2, Qt::EditRole), QVariant(true));
    EXPECT_EQ(cell(1, 3).toString(), QStringLiteral("Tag"));
    EXPECT_EQ(cell(1, 3, Qt::EditRole), QVariant(2));
    EXPECT_EQ(cell(1, 4).toString(), QStringLiteral("midnightblue"));
    EXPECT_EQ(cell(1, 5).toString(), QStringLiteral("message_code == 41"));
    EXPECT_FALSE(cell(1, 6).isValid());
    EXPECT_FALSE(cell(7, 1).isValid());

    // Dark tags get white text, light ones the view's own colour.
    EXPECT_EQ(cell(1, 0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    // The background is the filter's colour. The foreground is set only when that colour is dark
    // enough to need white text.
    EXPECT_EQ(cell(1, 0, Qt::BackgroundRole).value<QColor>(), QColor("midnightblue"));
    EXPECT_FALSE(cell(2, 0, Qt::ForegroundRole).isValid());
    EXPECT_EQ(cell(2, 0, Qt::BackgroundRole).value<QColor>(), QColor("lightblue"));

    // An inactive row is grey and uncoloured whatever its action.
    ASSERT_TRUE(edit(1, 2, false));
    EXPECT_EQ(cell(1, 2).toString(), QStringLiteral("Inactive"));
    EXPECT_EQ(cell(1, 0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    EXPECT_FALSE(cell(1, 0, Qt::BackgroundRole).isValid());

    // The colour is shown and editable for Tag only, and kept while hidden.
    ASSERT_TRUE(edit(2, 3, 1));
    EXPECT_EQ(cell(2, 3).toString(), QStringLiteral("Hide"));
    EXPECT_FALSE(cell(2, 4).isValid());
    // While the action is Hide, the colour cell is empty and not editable, and the row loses its
    // background.
    EXPECT_FALSE(model.flags(model.index(2, 4)) & Qt::ItemIsEditable);
    EXPECT_FALSE(cell(2, 0, Qt::BackgroundRole).isValid());
    ASSERT_TRUE(edit(2, 3, 5));  // any other number is Tag
    EXPECT_EQ(cell(2, 3, Qt::EditRole), QVariant(2));
    // Back on Tag, the colour set earlier reappears, so hiding never cleared it.
    EXPECT_EQ(cell(2, 4).toString(), QStringLiteral("lightblue"));
    ASSERT_TRUE(edit(2, 3, 0));
    EXPECT_EQ(cell(2, 3).toString(), QStringLiteral("Drop"));
    // -1 is stored as Tag, the same as 5.
    ASSERT_TRUE(edit(2, 3, -1));
    EXPECT_EQ(cell(2, 3).toString(), QStringLiteral("Tag"));
}

// The built-in row 0 has no editable cell. Other rows allow Name, Active, Action and Colour, but
// not Type or Expression.
TEST_F(FilterModelTest, EditsOnlyWhatTheUserMayEdit)
{
    for (int column = 0; column < 6; ++column)
        EXPECT_FALSE(model.flags(model.index(0, column)) & Qt::ItemIsEditable) << column;
    const bool editable[6] = {false, true, true, true, true, false};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(bool(model.flags(model.index(1, column)) & Qt::ItemIsEditable), editable[column]) << column;

    // Both spies start after the fixture's setFilters, so they count only the edits below.
    QSignalSpy modified(&model, &FilterModel::modified);
    QSignalSpy changed(&model, &FilterModel::dataChanged);
    // The value a cell already has: accepted, nothing changes, nothing is said.
    EXPECT_TRUE(edit(1, 1, QStringLiteral("codes")));
    EXPECT_TRUE(edit(1, 3, 2));
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(model.isModified());
    // The Type column, other roles and invalid indexes refuse.
    EXPECT_FALSE(edit(1, 0, QStringLiteral("knx src")));
    EXPECT_FALSE(model.setData(model.index(1, 1), QStringLiteral("x"), Qt::DisplayRole));
    EXPECT_FALSE(model.setData(QModelIndex(), QStringLiteral("x"), Qt::EditRole));

    // Two real edits raise modified once, with true, and dataChanged once per edit.
    EXPECT_TRUE(edit(1, 1, QStringLiteral("renamed")));
    EXPECT_TRUE(edit(1, 4, QStringLiteral("tomato")));
    EXPECT_EQ(modified.count(), 1);  // announced once
    EXPECT_EQ(modified.at(0).at(0), QVariant(true));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    // The first dataChanged spans the whole row, columns 0 to 5, not just the edited cell.
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(1, 5));
}

TEST_F(FilterModelTest, ApplyHandsOverNewFiltersAndLeavesTheOldOnesAlone)
{
    // handedOut is the applied message-code filter object as handed out before any edit.
    const FilterPtr handedOut = *std::next(model.appliedFilters().begin());
    ASSERT_TRUE(edit(1, 1, QStringLiteral("renamed")));
    // setData takes an expression from code even though flags keep column 5 out of the view's
    // editors.
    ASSERT_TRUE(edit(1, 5, QStringLiteral("message_code == 46")));
    ASSERT_TRUE(edit(2, 5, QStringLiteral("a ==")));  // kept in the table, left out of the list
    EXPECT_EQ(cell(2, 5).toString(), QStringLiteral("a =="));
    // A row whose expression does not parse keeps its text but has no filter object.
    EXPECT_EQ(model.filterItem(2).filter, nullptr);
    QSignalSpy modified(&model, &FilterModel::modified);
    // apply emits modified once with false. It builds new filter objects for the rows that parse
    // and leaves out the unparsed one, so two remain.
    model.apply();
    ASSERT_EQ(modified.count(), 1);
    EXPECT_EQ(modified.at(0).at(0), QVariant(false));
    EXPECT_EQ(model.rowCount(), 3);

    ASSERT_EQ(model.appliedFilters().size(), 2u);
    const FilterPtr fresh = *std::next(model.appliedFilters().begin());
    // The applied list holds a new object, while the earlier pointer still sees the old settings.
    EXPECT_NE(fresh, handedOut);
    EXPECT_EQ(fresh->settings().name, "renamed");
    EXPECT_EQ(fresh->settings().expression, "message_code == 46");
    EXPECT_EQ(fresh->settings().type, FilterTypeMessageCode);
    EXPECT_EQ(model.filterItem(1).filter, fresh);
    // The filter the bus monitor may still evaluate keeps what it was given.
    EXPECT_EQ(handedOut->settings().name, "codes");
    EXPECT_EQ(handedOut->settings().expression, "message_code == 41");

    // Revert drops the row that never parsed and restores the applied names.
    ASSERT_TRUE(edit(1, 1, QStringLiteral("again")));
    // revert rebuilds the rows from the two applied filters, so the unparsed row is gone and the
    // name returns to "renamed".
    model.revert();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(cell(1, 1).toString(), QStringLiteral("renamed"));
    EXPECT_FALSE(model.isModified());
}

// addFilter marks the model as modified, and revert drops the added row.
TEST_F(FilterModelTest, AddRemoveMoveAndRevert)
{
    model.addFilter(makeFilter("key == 1", FilterTypeCustom, "added"));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(model.isModified());
    model.revert();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.isModified());

    QSignalSpy moved(&model, &FilterModel::rowsMoved);
    // Moving the top row up, or a row past the end, does nothing and emits nothing.
    model.moveFilterUp(0);
    model.moveFilterUp(3);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_FALSE(model.isModified());
    // Moving row 2 up swaps it with row 1 and emits a single rowsMoved.
    model.moveFilterUp(2);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(cell(1, 1).toString(), QStringLiteral("sources"));
    EXPECT_EQ(model.rowOfType(FilterTypeMessageCode), 2);
    // rowOfType throws for a type no row has, while filterItem throws std::out_of_range for row 3
    // of three.
    EXPECT_THROW(model.rowOfType(FilterTypeTpdu), Poco::Exception);
    EXPECT_THROW(model.filterItem(3), std::out_of_range);

    // "Remove All" keeps the built-in filter.
    model.removeFilters();
    // Only the built-in row is left after removeFilters.
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("quillet"));
    QSignalSpy removed(&model, &FilterModel::rowsRemoved);
    // With nothing removable left, a second removeFilters emits no rowsRemoved.
    model.removeFilters();
    EXPECT_EQ(removed.count(), 0);
    model.removeFilterAt(0);  // the model itself does not protect it
    EXPECT_EQ(model.rowCount(), 0);

    // An empty list empties the table and keeps the applied list for revert.
    model.revert();
    EXPECT_EQ(model.rowCount(), 3);
    // An empty list clears the rows but keeps the applied list, unlike the fixture's setFilters,
    // so revert brings all three rows back.
    model.setFilters(Filters());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.appliedFilters().size(), 3u);
    model.revert();
    EXPECT_EQ(model.rowCount(), 3);
}

// The delegate tests need a shown, exposed view, because editors are widgets that the view opens
// over its cells.
class FilterDelegateTest : public FilterModelTest
{
protected:
    void SetUp() override
    {
        FilterModelTest::SetUp();
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(600, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // openEditor makes the cell current and asks the view to edit it. qobject_cast returns null
    // when no editor of that type is open.
    template <typename Editor>
    Editor* openEditor(int row, int column)
    {
        view.setCurrentIndex(model.index(row, column));
        view.edit(model.index(row, column));
        return qobject_cast<Editor*>(view.indexWidget(model.index(row, column)));
    }

    // What a click on an entry of the open list does.
    static void choose(QComboBox* combo, int entry)
    {
        // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand as
        // a click would.
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
    }

    QTableView view;
    FilterDelegate delegate;
};

// The Action list holds Drop, Hide and Tag at the indexes of their numbers, so Tag (2) starts
// selected. A choice commits at once and closes the editor.
TEST_F(FilterDelegateTest, ChoiceEditorsCommitOnChoice)
{
    auto* action = openEditor<QComboBox>(1, 3);
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->count(), 3);
    EXPECT_EQ(action->itemText(0), QStringLiteral("Drop"));
    EXPECT_EQ(action->currentIndex(), 2);
    choose(action, 1);
    EXPECT_EQ(cell(1, 3, Qt::EditRole), QVariant(1));
    EXPECT_EQ(view.indexWidget(model.index(1, 3)), nullptr);  // closed

    auto* active = openEditor<QComboBox>(1, 2);
    ASSERT_NE(active, nullptr);
    // In the Active list, entry 1 carries the data 0, which the model stores as false.
    EXPECT_EQ(active->itemText(0), QStringLiteral("Active"));
    EXPECT_EQ(active->itemData(1), QVariant(0));
    EXPECT_EQ(active->currentIndex(), 0);
    choose(active, 1);
    EXPECT_EQ(cell(1, 2, Qt::EditRole), QVariant(false));
}

// The colour editor is an editable combo of named colours without "transparent". Each entry shows
// its colour as a swatch. The combo starts 25 pixels left of the cell's left edge.
TEST_F(FilterDelegateTest, ColourEditorListsNamesAndKeepsAnUnnamedColour)
{
    auto* colors = openEditor<QComboBox>(2, 4);
    ASSERT_NE(colors, nullptr);
    EXPECT_TRUE(colors->isEditable());
    EXPECT_EQ(colors->findText(QStringLiteral("transparent")), -1);
    EXPECT_EQ(colors->currentText(), QStringLiteral("lightblue"));
    EXPECT_EQ(colors->itemData(colors->currentIndex(), Qt::DecorationRole).value<QColor>(), QColor("lightblue"));
    EXPECT_EQ(colors->geometry().left(), view.visualRect(model.index(2, 4)).left() - 25);
    // Counted before the custom colour is set, so the extra entry can be located afterwards.
    const int named = colors->count();
    choose(colors, colors->findText(QStringLiteral("tomato")));
    EXPECT_EQ(cell(2, 4).toString(), QStringLiteral("tomato"));

    ASSERT_TRUE(edit(2, 4, QStringLiteral("#123456")));
    colors = openEditor<QComboBox>(2, 4);
    ASSERT_NE(colors, nullptr);
    // A colour that has no name is added as one extra last entry and selected, so opening the
    // editor keeps it.
    EXPECT_EQ(colors->count(), named + 1);
    EXPECT_EQ(colors->currentIndex(), named);
    EXPECT_EQ(colors->currentText(), QStringLiteral("#123456"));
}

// Escape discards only the text typed in the open editor. The earlier edit to row 1 and the
// modified state stay.
TEST_F(FilterDelegateTest, EscapeCancelsOnlyTheCellBeingEdited)
{
    ASSERT_TRUE(edit(1, 1, QStringLiteral("pending")));
    auto* name = openEditor<QLineEdit>(2, 1);
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("typed"));
    QTest::keyClick(name, Qt::Key_Escape);
    // Pending events are processed so that work queued by the key press runs before the checks.
    QApplication::processEvents();
    EXPECT_EQ(view.indexWidget(model.index(2, 1)), nullptr);
    EXPECT_EQ(cell(2, 1).toString(), QStringLiteral("sources"));
    EXPECT_EQ(cell(1, 1).toString(), QStringLiteral("pending"));
    EXPECT_TRUE(model.isModified());

    // Enter commits the typed name.
    name = openEditor<QLineEdit>(2, 1);
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("typed"));
    QTest::keyClick(name, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits queued
    EXPECT_EQ(cell(2, 1).toString(), QStringLiteral("typed"));
}

}  // namespace
}  // namespace qcl
