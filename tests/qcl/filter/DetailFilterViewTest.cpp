// The detail editors of every filter kind: each reads its own expressions back unchanged, shows its
// defaults for what it cannot read, and the host writes an editor's changes, never its loading,
// into the filter row.
#include "core/KnxAddressSmallWidget.h"
#include "core/SpinBox.h"
#include "filter/CustomFilterView.h"
#include "filter/DetailFilterView.h"
#include "filter/EnumFilterView.h"
#include "filter/FilterExpression.h"
#include "filter/FilterModel.h"
#include "filter/KnxAddressFilterView.h"
#include "filter/KnxApciFilterView.h"
#include "filter/KnxHopCountFilterView.h"
#include "filter/KnxTpduFilterView.h"
#include "filter/NumbersFilterView.h"
#include "filter/PlainTextEdit.h"
#include "filter/PropertiesModel.h"
#include "qtsupport/FailOnQtWarning.h"
#include "qtsupport/RecordingDialogs.h"
#include "utility/PropertyCollection.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

namespace qcl {
namespace {

using vormek::utility::PropertyCollection;

class DetailFilterViewTest : public talvo::test::FailOnQtWarning
{
protected:
    // Builds the editor for a filter kind through the factory, loads the expression and returns it
    // typed. On a class mismatch the check records a failure, the still-owning pointer deletes the
    // editor, and an empty pointer is returned.
    template <typename Editor>
    std::unique_ptr<Editor> load(std::int32_t type, const std::string& expression)
    {
        std::unique_ptr<AbstractDetailFilterView> editor(DetailFilterView::createDetailView(nullptr, type));
        editor->setExpression(expression);
        auto* typed = qobject_cast<Editor*>(editor.get());
        EXPECT_NE(typed, nullptr) << type;
        // Ownership moves only after the cast succeeds, so exactly one pointer owns the editor at
        // any moment.
        if (typed)
            editor.release();
        return std::unique_ptr<Editor>(typed);
    }

    // The texts of the checked first cells, top to bottom.
    static QStringList checkedRows(const QTableWidget* table)
    {
        // Rows are read in the table's current order, so a sort changes the result.
        QStringList names;
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->checkState() == Qt::Checked)
                names << table->item(row, 0)->text();
        return names;
    }
    // Returns the first row whose first cell has this text, or null, which tests use to assert
    // that a name is not listed.
    static QTableWidgetItem* rowNamed(const QTableWidget* table, const QString& name)
    {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text() == name)
                return table->item(row, 0);
        return nullptr;
    }
};

TEST_F(DetailFilterViewTest, EveryEditorReadsItsOwnExpressionsBack)
{
    // Each expression must come back character for character, duplicates and empty lists included.
    // A start_item value above 16 bits survives (70000), unlike a source address. The kinds 0xFF00
    // and 11 name no dedicated editor and still echo their text.
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {FilterTypeCustom, "a == 1 or b like %x%"},
        {FilterTypeMessageCode, "message_code in [16, 41]"},
        {FilterTypeMessageCode, "message_code not_in []"},
        {FilterTypeSource, "source in [4353, 4353, 0]"},
        {FilterTypeSource, "source not_in [65535]"},
        {FilterTypeDestination, "destination in [2305] and control_field_2.destination_address_type == 1"},
        {FilterTypeDestination, "destination not_in [4660, 4661] and control_field_2.destination_address_type == 0"},
        {FilterTypeHopCount, "control_field_2.hop_count in [6, 7]"},
        {FilterTypeHopCount, "control_field_2.hop_count not_in [0]"},
        {FilterTypeApci, "apdu.apci in [0, 2]"},
        {FilterTypeApci, "apdu.apci not_in [8]"},
        {FilterTypeKivoService, "sub_service not_in [1, 129]"},
        {FilterTypeKivoStartItem, "start_item in [5, 5, 70000]"},
        {FilterTypeKivoNumberOfItems, "number_of_items not_in [0]"},
        {FilterTypeInterface, "port.id in [1]"},
        {0xFF00, "frame_format like l_ack"},
        {11, "x == 1"},
    };
    for (const auto& [type, expression] : cases) {
        std::unique_ptr<AbstractDetailFilterView> editor(DetailFilterView::createDetailView(nullptr, type));
        editor->setExpression(expression);
        EXPECT_EQ(editor->expression(), expression) << type;
    }
    // The TPDU editor offers fixed choices, and each choice's expression must read back as itself.
    for (const std::string& expression : KnxTpduFilterView::choiceExpressions()) {
        KnxTpduFilterView editor;
        editor.setExpression(expression);
        EXPECT_EQ(editor.expression(), expression);
    }
}

TEST_F(DetailFilterViewTest, UnreadableExpressionsShowTheDefaults)
{
    // Each text fails a different way: another operator, an extra clause, the clauses swapped, the
    // type clause missing, or a list cut off. The interface case is empty text.
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {FilterTypeMessageCode, "message_code == 46"},
        {FilterTypeSource, "source in [1] and x == 1"},
        {FilterTypeDestination, "control_field_2.destination_address_type == 1 and destination in [1]"},
        {FilterTypeDestination, "destination in [1]"},
        {FilterTypeHopCount, "control_field_2.hop_count == 6"},
        {FilterTypeApci, "apdu.apci in [0, 1, 2] and source in [1]"},
        {FilterTypeKivoStartItem, "start_item in [1,"},
        {FilterTypeInterface, ""},
    };
    const std::map<std::int32_t, std::string> defaults = {
        {FilterTypeMessageCode, "message_code in []"},
        {FilterTypeSource, "source in []"},
        {FilterTypeDestination, "destination in [] and control_field_2.destination_address_type == 0"},
        {FilterTypeHopCount, "control_field_2.hop_count in []"},
        {FilterTypeApci, "apdu.apci in []"},
        {FilterTypeKivoStartItem, "start_item in []"},
        {FilterTypeInterface, "port.id in []"},
    };
    for (const auto& [type, expression] : cases) {
        std::unique_ptr<AbstractDetailFilterView> editor(DetailFilterView::createDetailView(nullptr, type));
        editor->setExpression(expression);
        // Every failure shows the kind's default, which for the destination includes the
        // individual type clause.
        EXPECT_EQ(editor->expression(), defaults.at(type)) << expression;
    }
    // A list of any key is read; the editor's own key is written.
    auto apci = load<KnxApciFilterView>(FilterTypeApci, "message_code not_in [8, 999]");
    // Only the list is taken over. 999 matches no row and is dropped, 8 checks MemoryRead, not_in
    // is kept, and apdu.apci replaces message_code.
    EXPECT_EQ(checkedRows(apci->tableWidget()), QStringList{"MemoryRead"});
    EXPECT_EQ(apci->expression(), "apdu.apci not_in [8]");
    auto start = load<NumbersFilterView>(FilterTypeKivoStartItem, "number_of_items in [3]");
    EXPECT_EQ(start->expression(), "start_item in [3]");
    // The TPDU editor compares byte for byte.
    auto tpdu = load<KnxTpduFilterView>(FilterTypeTpdu, "tpdu.data_control_flag == 1 and  tpdu.control_data == 2");
    // The doubled space before "tpdu" matches no choice byte for byte, so the first choice stays
    // checked. With a single space, choice 6 matches.
    EXPECT_TRUE(tpdu->choice(0)->isChecked());
    tpdu = load<KnxTpduFilterView>(FilterTypeTpdu, "tpdu.data_control_flag == 1 and tpdu.control_data == 2");
    EXPECT_EQ(tpdu->choice(6)->objectName(), QStringLiteral("radioAck"));
    EXPECT_TRUE(tpdu->choice(6)->isChecked());
}

TEST_F(DetailFilterViewTest, HostWritesEditsButNeverTheLoading)
{
    FilterModel model;
    Filters filters;
    const std::vector<std::pair<std::int32_t, std::string>> rows = {
        {FilterTypeSource, "source in [1]"},
        {FilterTypeHideLinkAcks, "frame_format like l_ack"},
        {11, "x == 1"},
        {FilterTypeTpdu, "tpdu.data_control_flag == 7 and tpdu.numbered == 0"},
    };
    for (const auto& [type, expression] : rows) {
        FilterPtr filter = parseFilterExpression(expression);
        // The kind is set apart from the parsed expression, and the kind alone decides which
        // editor the host builds.
        filter->settings().type = type;
        filters.add(filter);
    }
    model.setFilters(filters);
    DetailFilterView host;
    host.setFilterModel(&model);
    // Loading each row builds an editor and may normalise its display, yet the model must stay
    // unmodified.
    for (int row = 0; row < 4; ++row) {
        host.setFilterRow(row);
        ASSERT_NE(host.editor(), nullptr);
        EXPECT_FALSE(model.isModified()) << row;
    }
    // The TPDU row matches none of its editor's choices, and the stored text is still untouched
    // because only edits are written back.
    EXPECT_EQ(model.filterItem(3).settings.expression, "tpdu.data_control_flag == 7 and tpdu.numbered == 0");

    // The built-in filter shows read-only in the custom editor; an unknown kind gets it editable.
    host.setFilterRow(1);
    // Row 1 is the hide-link-acks kind, shown read-only in the custom editor; row 2, of kind 11,
    // is editable.
    auto* custom = qobject_cast<CustomFilterView*>(host.editor());
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->editExpression()->isReadOnly());
    EXPECT_EQ(custom->expression(), "frame_format like l_ack");
    host.setFilterRow(2);
    custom = qobject_cast<CustomFilterView*>(host.editor());
    ASSERT_NE(custom, nullptr);
    EXPECT_FALSE(custom->editExpression()->isReadOnly());
    // Typing writes through at once: the model is modified and the row's expression updated
    // without saving.
    custom->editExpression()->setPlainText(QStringLiteral("x == 2"));
    EXPECT_TRUE(model.isModified());
    EXPECT_EQ(model.filterItem(2).settings.expression, "x == 2");

    host.setFilterRow(0);
    auto* source = qobject_cast<KnxSourceAddressFilterView*>(host.editor());
    ASSERT_NE(source, nullptr);
    // Switching to no-match rewrites only the operator in the row, so "in" becomes "not_in".
    source->radioButtonNoMatch()->setChecked(true);
    EXPECT_EQ(model.filterItem(0).settings.expression, "source not_in [1]");

    // The guarded pointer shows that selecting no row deletes the shown editor. Saving with no
    // editor then changes nothing, and row 4 lies past the four rows and throws.
    QPointer<AbstractDetailFilterView> shown = host.editor();
    host.setFilterRow(-1);
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(host.editor(), nullptr);
    host.saveFilterExpression();
    EXPECT_EQ(model.filterItem(0).settings.expression, "source not_in [1]");
    EXPECT_THROW(host.setFilterRow(4), std::out_of_range);
}

TEST_F(DetailFilterViewTest, CustomEditorMarksTheTextAndListsTheTelegramKeys)
{
    CustomFilterView view;
    view.show();
    // The empty start text is invalid, and the error label shows the parser's message with nothing
    // after the colon.
    EXPECT_TRUE(view.labelInvalid()->isVisible());
    EXPECT_EQ(view.labelError()->text(), QStringLiteral("Exception: Invalid filter expression: "));
    // Plain text with no link access means markup in an expression, as in the second text, is
    // shown literally, never rendered or followed.
    EXPECT_EQ(view.labelError()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(view.labelError()->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    QSignalSpy modified(&view, &AbstractDetailFilterView::modified);
    view.setExpression("key == 1");
    EXPECT_EQ(modified.count(), 1);
    EXPECT_TRUE(view.labelValid()->isVisible());
    EXPECT_FALSE(view.labelInvalid()->isVisible());
    EXPECT_FALSE(view.labelError()->isVisible());
    view.setExpression("a == 1 and b == 2 or <a href='x'>c</a> == 3");
    EXPECT_TRUE(view.labelError()->isVisible());
    // Parsing stops at the first "or" after an "and", before it reaches the markup.
    EXPECT_EQ(view.labelError()->text(), QStringLiteral("Exception: Expected token \"and\" but got or"));
    EXPECT_TRUE(view.labelInvalid()->isVisible());

    // With no telegram yet, the second tab shows the hint instead of the key list.
    EXPECT_EQ(view.tabWidget()->currentIndex(), 1);
    EXPECT_TRUE(view.keysHint()->isVisible());
    EXPECT_FALSE(view.propertiesView()->isVisible());
    // Model inconsistencies are reported as Qt warnings.
    QAbstractItemModelTester tester(view.propertiesModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    PropertyCollection telegram;
    telegram.setProperty("source", 4353);
    telegram.setProperty("frame.protocol", std::string("knx"));
    view.setTelegramProperties(telegram);
    EXPECT_FALSE(view.keysHint()->isVisible());
    EXPECT_TRUE(view.propertiesView()->isVisible());
    PropertiesModel* keys = view.propertiesModel();
    ASSERT_EQ(keys->rowCount(), 2);
    // Keys are sorted by name, so "frame.protocol" comes first although set second, and values are
    // shown as text.
    EXPECT_EQ(keys->index(0, 0).data().toString(), QStringLiteral("frame.protocol"));
    EXPECT_EQ(keys->index(1, 0).data().toString(), QStringLiteral("source"));
    EXPECT_EQ(keys->index(1, 1).data().toString(), QStringLiteral("4353"));
    EXPECT_EQ(keys->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    PropertyCollection empty;
    // An empty collection clears the rows and brings the hint back.
    view.setTelegramProperties(empty);
    EXPECT_EQ(keys->rowCount(), 0);
    EXPECT_TRUE(view.keysHint()->isVisible());

    QSignalSpy finished(view.editExpression(), &PlainTextEdit::editingFinished);
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(view.editExpression(), &focusOut);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(DetailFilterViewTest, AddressListsInThreeNotations)
{
    talvo::test::RecordingDialogs dialogs;
    // Source addresses keep 16 bits: 70000 - 65536 = 4464 = 0x1170, and the expression is
    // rewritten with 4464. The address type box is hidden for sources.
    auto source = load<KnxSourceAddressFilterView>(FilterTypeSource, "source in [70000]");
    EXPECT_FALSE(source->groupBoxAddressType()->isVisibleTo(source.get()));
    AddressesModel* model = source->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->values()[0], 4464);
    EXPECT_EQ(source->expression(), "source in [4464]");

    QSignalSpy modified(source.get(), &AbstractDetailFilterView::modified);
    const QModelIndex hex = model->index(0, AddressesModel::ColumnHex);
    // The hex column takes a 0x prefix, and the other columns show the same address: 4353 as the
    // padded individual " 1. 1.  1" and as group 2/1/1.
    ASSERT_TRUE(model->setData(hex, QStringLiteral("0x1101")));
    EXPECT_EQ(model->values()[0], 4353);
    EXPECT_EQ(hex.data().toString(), QStringLiteral("0x1101"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral(" 1. 1.  1"));
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("2/1/1"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Dec (Individual)"));
    EXPECT_EQ(modified.count(), 1);
    // Individual 1.2.3 packs area and line into the high byte, giving 0x1203. Group 3/4/5 = 3 *
    // 2048 + 4 * 256 + 5 = 7173, and "2345" without a prefix is still hex, 0x2345 = 9029.
    ASSERT_TRUE(model->setData(model->index(0, 1), QStringLiteral("1.2.3")));
    EXPECT_EQ(model->values()[0], 0x1203);
    ASSERT_TRUE(model->setData(model->index(0, 2), QStringLiteral("3/4/5")));
    EXPECT_EQ(model->values()[0], 3 * 2048 + 4 * 256 + 5);
    ASSERT_TRUE(model->setData(hex, QStringLiteral("2345")));
    EXPECT_EQ(model->values()[0], 0x2345);
    EXPECT_TRUE(dialogs.dialogs().empty());

    // Refused texts keep the address and warn: above 16 bits in every notation.
    const std::vector<std::tuple<int, const char*, const char*>> refused = {
        {AddressesModel::ColumnHex, "xyz", "Not a valid hexadecimal integer"},
        {AddressesModel::ColumnHex, "12345", "Invalid Address Bytes"},
        {AddressesModel::ColumnHex, "0x10000", "Invalid Address Bytes"},
        {AddressesModel::ColumnIndividual, "16.0.0", "Invalid Address Bytes"},
        {AddressesModel::ColumnGroup, "1/2/3/4", "Format not recognised"},
    };
    // Each refused text returns false, keeps 0x2345 and adds one dialog titled Exception. "12345"
    // and "0x10000" exceed 0xFFFF, area 16 does not fit in four bits, and a group with four parts
    // is not recognised.
    for (const auto& [column, text, message] : refused) {
        EXPECT_FALSE(model->setData(model->index(0, column), QString::fromLatin1(text))) << text;
        EXPECT_EQ(model->values()[0], 0x2345) << text;
        ASSERT_FALSE(dialogs.dialogs().empty());
        EXPECT_EQ(dialogs.dialogs().back().title, QStringLiteral("Exception"));
        EXPECT_TRUE(dialogs.dialogs().back().text.contains(QLatin1String(message)))
            << dialogs.dialogs().back().text.toStdString();
    }
    EXPECT_EQ(dialogs.dialogs().size(), refused.size());

    // Add keeps duplicates; Remove takes the current row.
    source->addressWidget()->setAddress(0x1101);
    // Add appends the widget's address even when it is already listed, giving 9029 followed by
    // 4353 twice. Remove then deletes current row 0.
    source->on_buttonAdd_clicked();
    source->on_buttonAdd_clicked();
    EXPECT_EQ(source->expression(), "source in [9029, 4353, 4353]");
    source->panel().view->setCurrentIndex(model->index(0, 0));
    source->on_buttonRemove_clicked();
    EXPECT_EQ(source->expression(), "source in [4353, 4353]");
    EXPECT_TRUE(source->panel().buttonRemove->isEnabled());

    // The notation choices change the editor, not the list, and still report.
    const int before = modified.count();
    source->panel().radioHex->setChecked(true);
    EXPECT_EQ(source->addressWidget()->hexMode(), 1);
    EXPECT_EQ(modified.count(), before + 1);
    EXPECT_EQ(source->expression(), "source in [4353, 4353]");

    // Type 1 selects the group radio and shows the group column alone. Choosing individual
    // rewrites only the type clause to 0, and 2305 stays.
    auto destination = load<KnxDestinationAddressFilterView>(
        FilterTypeDestination, "destination not_in [2305] and control_field_2.destination_address_type == 1");
    EXPECT_TRUE(destination->radioGroup()->isChecked());
    EXPECT_TRUE(destination->radioButtonNoMatch()->isChecked());
    EXPECT_EQ(destination->addressWidget()->addressType(), 1);
    EXPECT_TRUE(destination->panel().view->isColumnHidden(AddressesModel::ColumnIndividual));
    EXPECT_FALSE(destination->panel().view->isColumnHidden(AddressesModel::ColumnGroup));
    destination->radioIndividual()->setChecked(true);
    EXPECT_EQ(destination->expression(),
              "destination not_in [2305] and control_field_2.destination_address_type == 0");
}

TEST_F(DetailFilterViewTest, CheckableTables)
{
    auto codes = load<KnxMessageCodeFilterView>(FilterTypeMessageCode, "message_code in [46]");
    QTableWidget* table = codes->tableWidget();
    // The 23 rows have the name in column 0 and the hex code in column 1, and the value 46 checks
    // L-Data.con.
    ASSERT_EQ(table->rowCount(), 23);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("L-Raw.req"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("0x10"));
    EXPECT_EQ(checkedRows(table), QStringList{"L-Data.con"});
    QSignalSpy modified(codes.get(), &AbstractDetailFilterView::modified);
    rowNamed(table, QStringLiteral("L-Data.ind"))->setCheckState(Qt::Checked);
    EXPECT_EQ(modified.count(), 1);
    // Checking L-Data.ind adds 41 with one report, and values follow the table's row order, not
    // their numeric order.
    EXPECT_EQ(codes->expression(), "message_code in [41, 46]");
    table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);  // a click on "Name"
    // After sorting by name, the same two checked rows give [46, 41].
    EXPECT_EQ(codes->expression(), "message_code in [46, 41]");

    // Values 1 and 129 check two of the 28 rows, and not_in selects the no-match radio.
    auto services = load<KivoServiceFilterView>(FilterTypeKivoService, "sub_service not_in [1, 129]");
    EXPECT_EQ(services->tableWidget()->rowCount(), 28);
    EXPECT_EQ(checkedRows(services->tableWidget()), (QStringList{"GetServerItem.req", "GetServerItem.res"}));
    EXPECT_TRUE(services->radioButtonNoMatch()->isChecked());

    // The value 713, shown as 0x02C9, checks two rows, so one code may stand for several names.
    // The row found by that hex text is the one named FunctionPropertyStateResponse.
    auto apci = load<KnxApciFilterView>(FilterTypeApci, "apdu.apci in [713]");
    table = apci->tableWidget();
    EXPECT_EQ(table->rowCount(), 88);
    EXPECT_EQ(checkedRows(table),
              (QStringList{"FunctionPropertyStateResponse", "FunctionPropertyStateResponse_Negative"}));
    EXPECT_EQ(rowNamed(table, QStringLiteral("FunctionPropertyStateResponse"))->row(),
              table->row(table->findItems(QStringLiteral("0x02C9"), Qt::MatchExactly).at(0)));
    EXPECT_NE(rowNamed(table, QStringLiteral("Restart")), nullptr);
    // Some names never appear as rows, and apduDisplayName maps a variant name onto the shown one.
    EXPECT_EQ(rowNamed(table, QStringLiteral("RestartType0")), nullptr);
    EXPECT_EQ(rowNamed(table, QStringLiteral("APCIShort")), nullptr);
    EXPECT_EQ(apduDisplayName("DomainAddressWriteRf"), "DomainAddressWrite");
    apci = load<KnxApciFilterView>(FilterTypeApci, "apdu.apci in [0]");
    EXPECT_EQ(checkedRows(apci->tableWidget()), QStringList{"GroupValueRead"});
    apci = load<KnxApciFilterView>(FilterTypeApci, "apdu.apci in []");
    rowNamed(apci->tableWidget(), QStringLiteral("GroupValueWrite"))->setCheckState(Qt::Checked);
    rowNamed(apci->tableWidget(), QStringLiteral("MemoryRead"))->setCheckState(Qt::Checked);
    // Checking two rows in an empty list gives [2, 8] in row order.
    EXPECT_EQ(apci->expression(), "apdu.apci in [2, 8]");

    // The eight rows are indexed by hop count, so 9 checks none and checking row 6 writes [6],
    // dropping 9.
    auto hops = load<KnxHopCountFilterView>(FilterTypeHopCount, "control_field_2.hop_count in [9]");
    EXPECT_EQ(hops->tableWidget()->rowCount(), 8);
    EXPECT_TRUE(checkedRows(hops->tableWidget()).isEmpty());
    hops->tableWidget()->item(6, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(hops->expression(), "control_field_2.hop_count in [6]");
}

TEST_F(DetailFilterViewTest, NumberLists)
{
    // The hex column shows 70000 masked to 0x1170 = 4464, while the expression keeps 70000. Cells
    // are read-only, and the spin box is decimal with a maximum of 255.
    auto numbers = load<NumbersFilterView>(FilterTypeKivoStartItem, "start_item in [16, 70000]");
    NumbersFilterViewModel* model = numbers->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("0x10"));
    EXPECT_EQ(model->index(0, 1).data().toUInt(), 16u);
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("0x1170"));
    EXPECT_EQ(model->index(1, 1).data().toUInt(), 4464u);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(numbers->spinBox()->maximum(), 255);
    EXPECT_EQ(numbers->spinBox()->hexMode(), 0);

    QSignalSpy modified(numbers.get(), &AbstractDetailFilterView::modified);
    numbers->spinBox()->setValue(5);
    numbers->on_buttonAdd_clicked();
    // Unlike address lists, numbers are not duplicated: the second Add of 5 changes nothing and
    // emits no report.
    numbers->on_buttonAdd_clicked();  // already listed
    EXPECT_EQ(numbers->expression(), "start_item in [16, 70000, 5]");
    EXPECT_EQ(modified.count(), 1);
    // Here the hex radio keeps the value and emits nothing, while the no-match radio reports.
    numbers->panel().radioHex->setChecked(true);
    EXPECT_EQ(numbers->spinBox()->hexMode(), 1);
    EXPECT_EQ(numbers->spinBox()->value(), 5);
    EXPECT_EQ(modified.count(), 1);
    numbers->radioButtonNoMatch()->setChecked(true);
    EXPECT_EQ(modified.count(), 2);
    // Row 1 holds 70000, so removing it leaves [16, 5] under not_in.
    numbers->panel().view->setCurrentIndex(model->index(1, 0));
    numbers->on_buttonRemove_clicked();
    EXPECT_EQ(numbers->expression(), "start_item not_in [16, 5]");
}

}  // namespace
}  // namespace qcl
