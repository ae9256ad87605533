// The filter panel: adding filters from the menu and from telegrams, names and colours, removing,
// moving with the detail editor following, applying and reverting, and the match search signals.
#include "core/SpinBox.h"
#include "filter/DetailFilterView.h"
#include "filter/FilterExpression.h"
#include "filter/FilterModel.h"
#include "filter/FilterView.h"
#include "filter/NumbersFilterView.h"
#include "qtsupport/FailOnQtWarning.h"
#include "qtsupport/RecordingDialogs.h"
#include "utility/PropertyCollection.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace qcl {
namespace {

using vormek::utility::PropertyCollection;

// Each test gets a shown FilterView with the custom entry in its add menu and recorded dialogs.
// The model tester reports model inconsistencies as Qt warnings instead of aborting.
class FilterViewTest : public talvo::test::FailOnQtWarning
{
protected:
    void SetUp() override
    {
        FailOnQtWarning::SetUp();
        // Passing true adds the separator and the Custom entry; with false the menu has 12
        // entries, as AddMenuOffersEveryKind checks.
        view.createAddFilterMenu(true);
        // The view must be shown, since isVisible() on the detail group box is false for any
        // widget whose window is hidden.
        view.show();
    }

    // The top-level menu entry, or the entry of a sub-menu.
    QAction* menuEntry(const QString& text, QMenu* menu = nullptr) const
    {
        // This is a depth-first search in menu order. An entry's own text is checked before its
        // sub-menu, so the first match wins, and nullptr comes back when nothing matches.
        for (QAction* action : (menu ? menu : view.addFilterMenu())->actions()) {
            if (action->text() == text)
                return action;
            if (action->menu())
                if (QAction* found = menuEntry(text, action->menu()))
                    return found;
        }
        return nullptr;
    }
    void add(const char* entry) { menuEntry(QString::fromLatin1(entry))->trigger(); }
    QString name(int row) const { return model()->index(row, FilterModel::ColumnName).data().toString(); }
    FilterModel* model() const { return view.model(); }
    // The row is -1 when no index is current.
    int currentRow() const { return view.filtersView()->currentIndex().row(); }
    bool enabled(const char* button) const { return view.button(button)->isEnabled(); }

    // Declared before the view, so it is constructed first and destroyed last and records every
    // dialog the view raises.
    talvo::test::RecordingDialogs dialogs;
    FilterView view;
    // Declared after the view because it is built from view.model().
    QAbstractItemModelTester tester{view.model(), QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(FilterViewTest, AddMenuOffersEveryKind)
{
    const QList<QAction*> entries = view.addFilterMenu()->actions();
    // Twelve base entries, then the separator and Custom that SetUp asked for.
    ASSERT_EQ(entries.size(), 14);
    int headings = 0, kinds = 0, menus = 0;
    // Only the twelve base entries are sorted into headings, kinds and sub-menus: 3 + 5 + 4.
    for (int i = 0; i < 12; ++i) {
        QAction* entry = entries[i];
        headings += !entry->isEnabled();
        menus += entry->menu() != nullptr;
        kinds += entry->isEnabled() && !entry->menu();
    }
    EXPECT_EQ(headings, 3);
    EXPECT_EQ(kinds, 5);
    EXPECT_EQ(menus, 4);
    EXPECT_TRUE(entries[12]->isSeparator());
    EXPECT_EQ(entries[13]->text(), QStringLiteral("Custom"));
    EXPECT_EQ(entries[13]->toolTip(), QStringLiteral("Add new custom filter"));

    FilterView plain;
    plain.createAddFilterMenu(false);
    EXPECT_EQ(plain.addFilterMenu()->actions().size(), 12);

    // The Add button opens its menu.
    bool shown = false;
    // The zero-delay timer runs inside the popup's own event loop once the menu is open. It
    // records that a QMenu is the active popup, then closes it so click() returns.
    QTimer::singleShot(0, [&shown] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            shown = qobject_cast<QMenu*>(popup) != nullptr;
            popup->close();
        }
    });
    view.button("buttonAddFilter")->click();
    EXPECT_TRUE(shown);

    const std::vector<std::pair<const char*, std::string>> kindsAdded = {
        {"Interface", "port"}, {"Message Code", "knx mc"}, {"Source Address", "knx src"},
        {"Destination Address", "knx dest"}, {"Hop Count", "knx hop"}, {"TPDU", "knx tpdu"}, {"APCI", "knx apci"},
        {"Service", "kivo service"}, {"Start Items", "kivo start"}, {"Number of Items", "kivo no"},
        {"Custom", "custom"},
    };
    // Each entry appends one row, so entry i lands at row i; column 0 shows the kind's short
    // label.
    for (std::size_t i = 0; i < kindsAdded.size(); ++i) {
        add(kindsAdded[i].first);
        EXPECT_EQ(model()->index(static_cast<int>(i), 0).data().toString().toStdString(), kindsAdded[i].second);
    }
    // Custom is the eleventh entry, at row 10, and starts with the expression "key == 1".
    EXPECT_EQ(model()->filterItem(10).settings.expression, "key == 1");
}

TEST_F(FilterViewTest, NewFilterIsNamedColouredAndSelected)
{
    // modified must fire once per added filter.
    QSignalSpy modified(&view, &FilterView::modified);
    EXPECT_FALSE(enabled("buttonApply"));
    EXPECT_FALSE(enabled("buttonRevert"));
    // With no filter there is nothing to detail, apply or revert.
    EXPECT_FALSE(view.groupBoxFilterDetail()->isVisible());
    add("Message Code");
    const FilterItem& item = model()->filterItem(0);
    EXPECT_EQ(item.settings.name, "New filter 1");
    EXPECT_EQ(item.settings.type, FilterTypeMessageCode);
    // The first filter the view makes takes the first palette colour.
    EXPECT_EQ(item.settings.color, "lightblue");
    EXPECT_EQ(item.settings.action, FilterActionTag);
    EXPECT_TRUE(item.settings.active);
    EXPECT_EQ(item.settings.expression, "message_code in []");
    EXPECT_EQ(currentRow(), 0);
    EXPECT_TRUE(view.groupBoxFilterDetail()->isVisible());
    EXPECT_EQ(view.groupBoxFilterDetail()->title(), QStringLiteral("Filter Details: New filter 1"));
    EXPECT_TRUE(enabled("buttonApply"));
    EXPECT_TRUE(enabled("buttonRevert"));
    EXPECT_EQ(modified.count(), 1);

    // Revert removes it; the counter goes on.
    view.button("buttonRevert")->click();
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_FALSE(view.groupBoxFilterDetail()->isVisible());
    EXPECT_FALSE(enabled("buttonApply"));
    EXPECT_FALSE(enabled("buttonRevert"));
    // Revert does not reset the counter, so the next filter is number 2 and takes the second
    // palette colour.
    add("Hop Count");
    EXPECT_EQ(model()->filterItem(0).settings.name, "New filter 2");
    EXPECT_EQ(model()->filterItem(0).settings.color, "lightgreen");
}

TEST_F(FilterViewTest, NamesSkipTakenOnesAndColoursCycle)
{
    Filters taken;
    for (const char* name : {"New filter 2", "New filter 3"}) {
        FilterPtr filter = parseFilterExpression("key == 1");
        filter->settings().name = name;
        taken.add(filter);
    }
    add("TPDU");  // counter 0 -> 1
    // This replaces the pending row with the two named ones, so the next add lands at row 2.
    view.setFilters(taken);
    add("TPDU");
    // The name counter passes 2 and 3 because they are taken and lands on 4. The colour follows
    // how many filters the view has made (this is the second), so it is lightgreen.
    EXPECT_EQ(model()->filterItem(2).settings.name, "New filter 4");
    EXPECT_EQ(model()->filterItem(2).settings.color, "lightgreen");
    // 29 more adds fill rows 3 to 31, the view's 3rd to 31st filters.
    for (int i = 2; i < 31; ++i)
        add("TPDU");
    EXPECT_EQ(model()->filterItem(31).settings.color, "bisque");
    add("TPDU");  // the 32nd
    EXPECT_EQ(model()->filterItem(32).settings.color, "lightblue");
    // The 32nd filter wraps to the first colour because the palette has 31 entries.
    EXPECT_EQ(filterColors.size(), 31);
}

TEST_F(FilterViewTest, InternalFiltersCannotBeRemoved)
{
    FilterPtr builtIn = parseFilterExpression("frame_format like l_ack");
    // The HideLinkAcks type makes this row an internal filter.
    builtIn->settings().type = FilterTypeHideLinkAcks;
    Filters filters;
    filters.add(builtIn);
    view.setFilters(filters);
    add("Service");
    add("Start Items");
    view.filtersView()->selectAll();
    view.filtersView()->setCurrentIndex(model()->index(0, 0));
    view.filtersView()->selectAll();
    // With the internal row current, Remove refuses with a single warning and removes nothing, not
    // even the other selected rows.
    view.button("buttonRemoveFilter")->click();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[0].title, QStringLiteral("Exception"));
    EXPECT_EQ(dialogs.dialogs()[0].text, QStringLiteral("It's not allowed to remove an internal filter"));
    EXPECT_EQ(model()->rowCount(), 3);

    // Another current row goes alone, whatever else is selected.
    view.filtersView()->setCurrentIndex(model()->index(2, 0));
    view.filtersView()->selectAll();
    // Only the current row goes, so the Service row is gone and "New filter 1" moves up to row 1.
    view.removeFilter();
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(name(1), QStringLiteral("New filter 1"));

    // "Remove All" keeps the built-in one.
    view.button("buttonRemoveFilter")->actions().at(1)->trigger();
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(model()->filterItem(0).settings.type, FilterTypeHideLinkAcks);
}

TEST_F(FilterViewTest, MovedRowKeepsItsDetailEditor)
{
    add("Start Items");
    add("Number of Items");
    add("Interface");
    view.filtersView()->setCurrentIndex(model()->index(0, 0));
    EXPECT_FALSE(enabled("buttonUp"));
    EXPECT_TRUE(enabled("buttonDown"));
    // Down swaps rows 0 and 1. The current row and the detail editor's row both follow the moved
    // filter to row 1.
    view.button("buttonDown")->click();
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(name(1), QStringLiteral("New filter 1"));
    EXPECT_TRUE(enabled("buttonUp"));
    EXPECT_EQ(view.detailFilterView()->filterRow(), 1);

    // The editor writes into the moved filter's new row.
    auto* editor = qobject_cast<NumbersFilterView*>(view.detailFilterView()->editor());
    ASSERT_NE(editor, nullptr);
    // The editor shown is the numbers editor of the moved Start Items filter. Adding 7 writes to
    // row 1, while row 0, now Number of Items, keeps its empty list.
    editor->spinBox()->setValue(7);
    editor->on_buttonAdd_clicked();
    EXPECT_EQ(model()->filterItem(1).settings.expression, "start_item in [7]");
    EXPECT_EQ(model()->filterItem(0).settings.expression, "number_of_items in []");

    // The last row cannot go down; Up moves "New filter 3" (Interface) to row 1.
    view.filtersView()->setCurrentIndex(model()->index(2, 0));
    EXPECT_FALSE(enabled("buttonDown"));
    view.button("buttonUp")->click();
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(name(1), QStringLiteral("New filter 3"));
}

TEST_F(FilterViewTest, FiltersFromTelegramsApplyOnlyWithoutPendingEdits)
{
    QSignalSpy applied(&view, &FilterView::applied);
    PropertyCollection telegram;
    // The telegram's message code becomes the value in the new filter's list.
    telegram.setProperty("message_code", 41);
    // With nothing pending, true applies at once: applied fires and the model is left unmodified.
    view.createFilter(FilterTypeMessageCode, telegram, true);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_FALSE(model()->isModified());
    ASSERT_EQ(view.filters().size(), 1u);
    EXPECT_EQ((*view.filters().begin())->settings().expression, "message_code in [41]");
    EXPECT_EQ((*view.filters().begin())->settings().name, "New filter 1");

    // With an edit pending, the telegram's filter is still added as a third row, but nothing is
    // applied.
    add("Hop Count");  // pending
    view.createFilter(FilterTypeMessageCode, telegram, true);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(model()->rowCount(), 3);
    EXPECT_EQ(view.filters().size(), 1u);

    // For type 77 the row shows "unknown" and the same starting expression as Custom; false leaves
    // it unapplied.
    view.createFilter(77, telegram, false);
    EXPECT_EQ(model()->index(3, 0).data().toString(), QStringLiteral("unknown"));
    EXPECT_EQ(model()->filterItem(3).settings.expression, "key == 1");
    // Apply hands out all four rows.
    view.button("buttonApply")->click();
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(view.filters().size(), 4u);
}

// Apply hands out only filters that tag live as they tag the stored rows: a row whose expression no
// longer parses, or whose filter the page's check refuses (the store, which runs it in SQL), stops
// the Apply with a box that names the filter and gives the parser's or the check's text; the list
// stays as edited, that row current, the applied list as it was.
TEST_F(FilterViewTest, ApplyRefusesAFilterThatDoesNotParseOrThatTheCheckRefuses)
{
    QSignalSpy applied(&view, &FilterView::applied);
    add("Hop Count");
    add("Hop Count");
    // Two valid rows apply without a dialog, which is the baseline for the refusals below.
    view.button("buttonApply")->click();
    ASSERT_EQ(applied.count(), 1);
    ASSERT_TRUE(dialogs.dialogs().empty());

    const QModelIndex expression = model()->index(1, FilterModel::ColumnExpression);
    // setData accepts text that does not parse; the parse only happens at Apply.
    ASSERT_TRUE(model()->setData(expression, QStringLiteral("hop_count ==")));
    // Starting from row 0 shows that the refusal moves the current row to the bad filter.
    view.filtersView()->setCurrentIndex(model()->index(0, 0));
    view.button("buttonApply")->click();
    EXPECT_EQ(applied.count(), 1);
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    // The same text is parsed here so the box is compared with the parser's own message and not a
    // fixed string.
    std::string parserText;
    try {
        parseFilterExpression("hop_count ==");
    } catch (const Poco::Exception& e) {
        parserText = e.message();
    }
    ASSERT_FALSE(parserText.empty());
    EXPECT_EQ(dialogs.dialogs()[0].text.toStdString(),
              "Exception: Filter \"New filter 2\" cannot be applied: " + parserText);
    EXPECT_EQ(currentRow(), 1);
    EXPECT_TRUE(model()->isModified());
    EXPECT_EQ(view.filters().size(), 2u);

    ASSERT_TRUE(model()->setData(expression, QStringLiteral("hop_count == 6")));
    // The check throws only for "hop_count == 6", so the row that now parses is refused by the
    // check instead.
    view.setFilterCheck([](const AbstractFilter& filter) {
        if (filter.settings().expression == "hop_count == 6")
            throw Poco::Exception("too deep for the store");
    });
    view.button("buttonApply")->click();
    EXPECT_EQ(applied.count(), 1);
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[1].text.toStdString(),
              "Exception: Filter \"New filter 2\" cannot be applied: too deep for the store");

    // "hop_count == 5" passes both the parse and the check, so Apply goes through and clears the
    // modified flag.
    ASSERT_TRUE(model()->setData(expression, QStringLiteral("hop_count == 5")));
    view.button("buttonApply")->click();
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_FALSE(model()->isModified());
}

TEST_F(FilterViewTest, SwitchingBuiltInFiltersAppliesUnlessEditsArePending)
{
    FilterPtr builtIn = parseFilterExpression("message_code == 46");
    builtIn->settings().type = FilterTypeHideDataConfirms;
    builtIn->settings().active = false;
    Filters filters;
    filters.add(builtIn);
    view.setFilters(filters);
    // The spy is made after setFilters, so only the switches below are counted.
    QSignalSpy applied(&view, &FilterView::applied);

    // Even an unchanged switch applies, and the applied list then holds a new filter object, not
    // the one that was passed in.
    view.setFilterActive(FilterTypeHideDataConfirms, false);  // unchanged, still applied
    EXPECT_EQ(applied.count(), 1);
    EXPECT_NE(*view.filters().begin(), builtIn);
    view.setFilterActive(FilterTypeHideDataConfirms, true);
    EXPECT_EQ(applied.count(), 2);
    EXPECT_TRUE((*view.filters().begin())->settings().active);
    // The filter that was passed in stays inactive; the view switched its own copy.
    EXPECT_FALSE(builtIn->settings().active);
    EXPECT_TRUE(view.isFilterActive(FilterTypeHideDataConfirms));

    // With an edit pending, the switch changes the row, as isFilterActive shows, but the applied
    // filter stays active.
    add("Service");
    view.setFilterActive(FilterTypeHideDataConfirms, false);
    EXPECT_EQ(applied.count(), 2);
    EXPECT_FALSE(view.isFilterActive(FilterTypeHideDataConfirms));
    EXPECT_TRUE((*view.filters().begin())->settings().active);
    // Asking about or switching an internal type that is not in the list throws.
    EXPECT_THROW(view.isFilterActive(FilterTypeHideLinkAcks), Poco::Exception);
    EXPECT_THROW(view.setFilterActive(FilterTypeHideLinkAcks, true), Poco::Exception);
}

TEST_F(FilterViewTest, MatchButtonsSearchWithTheCurrentExpression)
{
    QSignalSpy search(&view, &FilterView::searchFilterMatch);
    // With no current filter, the match slots emit nothing.
    view.onNextMatch();
    view.onPreviousMatch();
    EXPECT_EQ(search.count(), 0);
    add("Custom");
    // A text that does not parse is still sent to the search just as it is written.
    ASSERT_TRUE(model()->setData(model()->index(0, FilterModel::ColumnExpression), QStringLiteral("a =="),
                                 Qt::EditRole));
    const char* buttons[] = {"buttonFirstMatch", "buttonPreviousMatch", "buttonNextMatch", "buttonLastMatch"};
    for (const char* button : buttons)
        view.button(button)->click();
    ASSERT_EQ(search.count(), 4);
    // Clicking First, Previous, Next and Last in that order gives the enum values 0 to 3 in that
    // order.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(search.at(i).at(0).value<SearchFilterMatch>(), static_cast<SearchFilterMatch>(i));
        EXPECT_EQ(search.at(i).at(1).value<std::string>(), "a ==");
    }
}

}  // namespace
}  // namespace qcl
