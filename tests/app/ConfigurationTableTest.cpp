// The configuration table: what the model shows per role and column after reading a module, its
// edits and check maps, the commands, and the delegate's editors and button with the centring
// style.
#include "app/CenteredBoxProxyStyle.h"
#include "app/ConfigurationDelegate.h"
#include "app/ConfigurationModel.h"
#include "core/HexLineEdit.h"
#include "core/Resources.h"
#include "qtsupport/FailOnQtWarning.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/KivoModuleFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>

using namespace talvo;
using namespace talvo::test;

namespace {

// Object index given to removeProperty, which takes a property away from the simulated module so
// that reading one item fails.
constexpr unsigned char DeviceObject = 0;

// Each test gets a new model set up for the fixture's simulated module. Members are built in
// declaration order, so the model exists before the tester that is handed its address, and the
// tester is destroyed before the model.
class ConfigurationTableTest : public KivoModuleFixture
{
protected:
    // In Warning mode the item-model tester reports a broken model contract through qWarning
    // instead of aborting the process.
    ConfigurationTableTest()
        : tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
        // Registers the compiled-in Qt resources before the model is asked for anything that may
        // load from them.
        qcl::qInitResources();
        // The address and the authorization are set once here, because read() passes only the bus
        // port to readConfiguration.
        model.setIndividualAddress(Target);
        model.setAuthorize(true, KivoModule::AccessKey);
    }

    // The module must be set up with its profile before the model reads it, or the read has
    // nothing on the bus to talk to.
    void read(KivoProfile profile = KivoProfile::Module5A0)
    {
        setUpModule(profile);
        model.readConfiguration(bus.port());
    }

    // Finds the row by a linear search of the device's items by name. It relies on the model's row
    // numbers being the indexes into getItems(), and the first item with a matching name wins. A
    // missing name is a non-fatal failure; the invalid index that comes back makes every later
    // data() call return an invalid QVariant.
    QModelIndex cell(const std::string& name, int column) const
    {
        // The items are fetched on every call, so a lookup made after a new read sees the rows
        // that read built.
        const auto& items = model.device().getItems();
        for (std::size_t row = 0; row < items.size(); ++row)
            if (items[row].name == name)
                return model.index(static_cast<int>(row), column);
        ADD_FAILURE() << "no row " << name;
        return {};
    }

    // Shorthand for one role of one cell, used by the table of expectations below.
    QVariant at(const std::string& name, int column, int role) const { return cell(name, column).data(role); }

    // Declared first so that it is in place before the model or the tester can emit a warning.
    QtWarningsFail warningsFail;
    ConfigurationModel model;
    QAbstractItemModelTester tester;
    // Records each dialog the model would open instead of showing it; tests read dialogs() and set
    // answers such as the file name to return.
    RecordingDialogs dialogs;
};

using Model = ConfigurationModel;

TEST_F(ConfigurationTableTest, ShowsTheReadModuleByRoleAndColumn)
{
    read();
    // An invalid expected QVariant means the model must not answer that role for that cell at all.
    struct Case
    {
        const char* row;
        int column;
        int role;
        QVariant expected;
    };
    const QVariant none;
    // Kept as an int because the model's alignment roles are compared as int QVariants, not as
    // Qt::Alignment flags.
    const int centred = Qt::AlignCenter;
    // In the Write column SizeRole answers the item's id, the same value IdRole gives in the Value
    // column. The FDSK shows sixteen "--" placeholders because a read leaves it without a value.
    // The lock's EditRole is the integer 0, while its DisplayRole is the text "00 (Unlocked)".
    const Case cases[] = {
        {"Serial Number", Model::DescriptionColumn, Qt::DisplayRole, "Serial Number"},
        {"Serial Number", Model::ValueColumn, Qt::DisplayRole, "00 FA 01 02 03 04"},
        {"Serial Number", Model::ValueColumn, Qt::EditRole, "00 FA 01 02 03 04"},
        {"Serial Number", Model::OptionsColumn, Qt::DisplayRole, "Increment"},
        {"Serial Number", Model::CommandColumn, Qt::DisplayRole, "Increment"},
        {"Serial Number", Model::WriteColumn, Qt::CheckStateRole, Qt::Unchecked},
        {"Serial Number", Model::OptionsColumn, Qt::CheckStateRole, Qt::Unchecked},
        {"Serial Number", Model::ValueColumn, Model::SizeRole, 6},
        {"Serial Number", Model::WriteColumn, Model::SizeRole, SerialNumberItem},
        {"Serial Number", Model::ValueColumn, Model::IdRole, SerialNumberItem},
        {"Serial Number", Model::ValueColumn, Qt::ForegroundRole, none},
        {"Serial Number", Model::WriteColumn, Model::CheckAlignmentRole, centred},
        {"Serial Number", Model::WriteColumn, Model::DecorationAlignmentRole, centred},
        {"Serial Number", Model::ValueColumn, Model::CheckAlignmentRole, none},
        {"Manufacturer Data", Model::OptionsColumn, Qt::DisplayRole, none},
        {"Manufacturer Data", Model::OptionsColumn, Qt::CheckStateRole, none},
        {"FDSK", Model::ValueColumn, Qt::DisplayRole,
         "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- (only writeable)"},
        {"FDSK", Model::WriteColumn, Qt::CheckStateRole, Qt::Unchecked},
        {"FDSK", Model::OptionsColumn, Qt::DisplayRole, "Generate Random"},
        {"FDSK", Model::CommandColumn, Qt::DisplayRole, "Generate"},
        {"FDSK", Model::ValueColumn, Model::SizeRole, 16},
        {"ETS certificate", Model::CommandColumn, Qt::DisplayRole, none},
        {"ETS certificate", Model::WriteColumn, Qt::CheckStateRole, none},
        {"FDSK write lock state", Model::ValueColumn, Qt::DisplayRole, "00 (Unlocked)"},
        {"FDSK write lock state", Model::ValueColumn, Qt::EditRole, 0},
        {"FDSK write lock state", Model::OptionsColumn, Qt::DisplayRole, "Caution! Locking is irreversible!"},
        {"FDSK write lock state", Model::WriteColumn, Qt::ToolTipRole, "Lock the FDSK write forever"},
        {"FDSK write lock state", Model::WriteColumn, Qt::CheckStateRole, Qt::Unchecked},
        {"FDSK write lock state", Model::WriteColumn, Model::DecorationAlignmentRole,
         static_cast<int>(Qt::AlignRight | Qt::AlignVCenter)},
    };
    // SCOPED_TRACE makes a failure name the row, column and role of the case that broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " column " + std::to_string(c.column) + " role " + std::to_string(c.role));
        EXPECT_EQ(at(c.row, c.column, c.role), c.expected);
    }
    // Only the height of the warning picture is checked, since its pixels depend on the resource.
    const QPixmap warning = at("FDSK write lock state", Model::WriteColumn, Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(warning.height(), 20);

    const auto flags = [&](const char* row, int column) { return cell(row, column).flags(); };
    EXPECT_FALSE(flags("Serial Number", Model::DescriptionColumn) & Qt::ItemIsSelectable);
    EXPECT_TRUE(flags("FDSK", Model::ValueColumn) & Qt::ItemIsEditable);
    // Without a value the FDSK's Write box takes no tick; its automatic generation does.
    EXPECT_FALSE(flags("FDSK", Model::WriteColumn) & Qt::ItemIsUserCheckable);
    // The Options box (Generate Random) can be ticked even though the Write box beside it cannot.
    EXPECT_TRUE(flags("FDSK", Model::OptionsColumn) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(flags("FDSK write lock state", Model::ValueColumn) & Qt::ItemIsEditable);
    EXPECT_FALSE(flags("ETS certificate", Model::ValueColumn) & Qt::ItemIsEditable);
    EXPECT_FALSE(flags("Manufacturer Data", Model::OptionsColumn) & Qt::ItemIsUserCheckable);

    // Horizontal header 4 reads "Command", header 5 gives nothing, and rows have no vertical
    // header.
    EXPECT_EQ(model.headerData(4, Qt::Horizontal), "Command");
    EXPECT_FALSE(model.headerData(5, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
}

TEST_F(ConfigurationTableTest, AnItemThatCouldNotBeReadShowsItsErrorInRedAndCannotBeWritten)
{
    setUpModule(KivoProfile::Module5A0);
    // Removing this property before the read makes the "Hardware Type" row fail while the other
    // rows still read.
    module.removeProperty(DeviceObject, 78);
    model.readConfiguration(bus.port());
    const QModelIndex value = cell("Hardware Type", Model::ValueColumn);
    // The cell shows an error text rather than staying empty.
    EXPECT_FALSE(value.data().toString().isEmpty());
    EXPECT_EQ(value.data(Qt::ForegroundRole), QColor(Qt::red));
    EXPECT_FALSE(value.flags() & Qt::ItemIsEditable);
    // A row that failed to read can be neither edited nor ticked for writing.
    EXPECT_FALSE(cell("Hardware Type", Model::WriteColumn).flags() & Qt::ItemIsUserCheckable);
}

TEST_F(ConfigurationTableTest, EditsArePaddedOrCutToSizeAndShownBoldBlueUntilTheyMatchTheModule)
{
    read();
    // With an FDSK value the ETS certificate has text, which the serial number edits below change
    // and then restore.
    model.setData(cell("FDSK", Model::ValueColumn), "10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 0F");
    const QModelIndex serial = cell("Serial Number", Model::ValueColumn);
    const QString certificate = at("ETS certificate", Model::ValueColumn, Qt::DisplayRole).toString();

    // Three bytes are padded with zeros to the item's six: "01 02 03" becomes "01 02 03 00 00 00".
    EXPECT_TRUE(model.setData(serial, "01 02 03"));
    EXPECT_EQ(serial.data(), "01 02 03 00 00 00");
    // An edit shows up as a bold value cell and a blue description cell.
    EXPECT_TRUE(serial.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(cell("Serial Number", Model::DescriptionColumn).data(Qt::ForegroundRole), QColor(Qt::blue));
    // The certificate text follows the edited serial number.
    EXPECT_NE(at("ETS certificate", Model::ValueColumn, Qt::DisplayRole).toString(), certificate);

    // Seven bytes are cut to the first six, so the trailing 07 is lost.
    EXPECT_TRUE(model.setData(serial, "01 02 03 04 05 06 07"));
    EXPECT_EQ(serial.data(), "01 02 03 04 05 06");

    // Text that is not hex is refused: setData returns false, an information dialog titled
    // "Exception" is recorded, and the earlier value stays.
    EXPECT_FALSE(model.setData(serial, "no hex"));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "information");
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    EXPECT_EQ(serial.data(), "01 02 03 04 05 06");

    // The edit is compared with the value read from the module, not with the previous edit, so
    // typing the read value back clears the bold font and the colour.
    EXPECT_TRUE(model.setData(serial, "00 FA 01 02 03 04"));
    EXPECT_FALSE(serial.data(Qt::FontRole).isValid());
    EXPECT_FALSE(serial.data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(at("ETS certificate", Model::ValueColumn, Qt::DisplayRole).toString(), certificate);
}

// The lock's Write box is the one the user sees: it can be ticked only while the row reads 01, and
// it is never ticked by anything but the user (not by a tick set before the row read 00).
TEST_F(ConfigurationTableTest, TheLockTakesOneByteAndALockedModuleCannotBeUnlocked)
{
    read();
    const QModelIndex lock = cell("FDSK write lock state", Model::ValueColumn);
    const QModelIndex lockWrite = cell("FDSK write lock state", Model::WriteColumn);
    // True only when the model judges that the current selection includes the lock row.
    const auto lockSelected = [this] { return model.isFdskLockSelected(model.selectedItems()); };
    // While its value is 0x00 the box is unticked and cannot be ticked.
    EXPECT_FALSE(lockWrite.flags() & Qt::ItemIsUserCheckable);
    // setData refuses the tick while the value is 00, and the state stays Unchecked.
    EXPECT_FALSE(model.setData(lockWrite, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(lockWrite.data(Qt::CheckStateRole), Qt::Unchecked);

    // The integer 1 becomes the single byte 0x01 in the device item.
    EXPECT_TRUE(model.setData(lock, 1));
    EXPECT_EQ(lock.data(), "01 (Locked)");
    EXPECT_EQ(model.device().itemById(FdskLockStateItem).value, Bytes{0x01});
    // A change of value to 01 does not tick the box; only the user's own tick does.
    EXPECT_EQ(lockWrite.data(Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_FALSE(lockSelected());
    EXPECT_TRUE(lockWrite.flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.setData(lockWrite, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(lockWrite.data(Qt::CheckStateRole), Qt::Checked);
    EXPECT_TRUE(lockSelected());

    // Back to 00 the tick goes, and 01 chosen again does not bring it back.
    EXPECT_TRUE(model.setData(lock, 7));
    // Any value other than 1 (here 7) is taken as 00, and that clears the tick.
    EXPECT_EQ(lock.data(), "00 (Unlocked)");
    // The lock was the only ticked item, so the selection is now empty.
    EXPECT_TRUE(model.selectedItems().empty());
    EXPECT_TRUE(model.setData(lock, 1));
    EXPECT_EQ(lockWrite.data(Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_FALSE(lockSelected());

    // A module whose lock is set.
    model.setData(cell("FDSK", Model::ValueColumn), "10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 0F");
    // Both ticked items go into one write. The folder argument is empty here, and the written
    // module is then read back.
    model.setData(cell("FDSK", Model::WriteColumn), Qt::Checked, Qt::CheckStateRole);
    model.setData(lockWrite, Qt::Checked, Qt::CheckStateRole);
    model.writeConfiguration(bus.port(), model.selectedItems(), "");
    model.readConfiguration(bus.port());
    EXPECT_EQ(cell("FDSK write lock state", Model::ValueColumn).data(), "01 (Locked)");
    // After the module is locked, the lock row reads 01 and can no longer be edited.
    EXPECT_FALSE(cell("FDSK write lock state", Model::ValueColumn).flags() & Qt::ItemIsEditable);
}

// The FDSK's Write box as drawn is the tick kept: a read leaves the FDSK without a value and its box
// unticked, and neither a click on that box nor a later Generate ticks it.
TEST_F(ConfigurationTableTest, TheFdskWriteTickIsTheOneDrawn)
{
    read();
    const QModelIndex fdskWrite = cell("FDSK", Model::WriteColumn);
    const QModelIndex generate = cell("FDSK", Model::CommandColumn);
    // Generate with no parent widget gives the FDSK a value, which is what makes its Write box
    // tickable.
    model.executeCommand(nullptr, generate);
    ASSERT_TRUE(fdskWrite.flags() & Qt::ItemIsUserCheckable);
    ASSERT_TRUE(model.setData(fdskWrite, Qt::Checked, Qt::CheckStateRole));
    // The selection is compared as a list of item names.
    EXPECT_EQ(model.selectedItems(), Model::Selection{"FDSK"});

    // A new read leaves the FDSK without a value again and drops its tick.
    model.readConfiguration(bus.port());
    EXPECT_EQ(fdskWrite.data(Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_FALSE(fdskWrite.flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.setData(fdskWrite, Qt::Checked, Qt::CheckStateRole));
    // Generate after that read fills in a value but does not tick the box.
    model.executeCommand(nullptr, generate);
    EXPECT_EQ(fdskWrite.data(Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_TRUE(model.selectedItems().empty());

    // Ticked with a value, it stays ticked.
    EXPECT_TRUE(model.setData(fdskWrite, Qt::Checked, Qt::CheckStateRole));
    // A second Generate keeps the tick the user set.
    model.executeCommand(nullptr, generate);
    EXPECT_EQ(fdskWrite.data(Qt::CheckStateRole), Qt::Checked);
}

TEST_F(ConfigurationTableTest, ChecksSurviveReadsAndCommandsChangeTheirRow)
{
    read();
    model.setData(cell("Serial Number", Model::WriteColumn), Qt::Checked, Qt::CheckStateRole);
    model.setData(cell("Serial Number", Model::OptionsColumn), Qt::Checked, Qt::CheckStateRole);
    model.setData(cell("FDSK", Model::OptionsColumn), Qt::Checked, Qt::CheckStateRole);
    // Write and Options ticks are kept by name across a new read.
    model.readConfiguration(bus.port());
    EXPECT_EQ(at("Serial Number", Model::WriteColumn, Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(at("Serial Number", Model::OptionsColumn, Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(at("FDSK", Model::OptionsColumn, Qt::CheckStateRole), Qt::Checked);

    // Increment adds one to the serial number: 00 FA 01 02 03 04 becomes 00 FA 01 02 03 05.
    model.executeCommand(nullptr, cell("Serial Number", Model::CommandColumn));
    EXPECT_EQ(at("Serial Number", Model::ValueColumn, Qt::DisplayRole), "00 FA 01 02 03 05");
    model.executeCommand(nullptr, cell("FDSK", Model::CommandColumn));
    EXPECT_EQ(model.device().itemById(FdskItem).value.size(), 16u);
    // With an FDSK present, the certificate row offers Export.
    EXPECT_EQ(at("ETS certificate", Model::CommandColumn, Qt::DisplayRole), "Export");
    // Increment and Generate open no dialog.
    EXPECT_TRUE(dialogs.dialogs().empty());

    // An empty file name answers the save dialog as if it were cancelled.
    dialogs.answerFileName(QString());
    model.executeCommand(nullptr, cell("ETS certificate", Model::CommandColumn));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    // Export asks for a file through a save dialog and nothing else.
    EXPECT_EQ(dialogs.dialogs()[0].kind, "save");
}

// Without a certificate the Command cell is empty and a click on it does nothing.
TEST_F(ConfigurationTableTest, AnEmptyCertificateCellDoesNothing)
{
    read();
    // Fatal, because the rest of the test only means something when there is no certificate text.
    ASSERT_EQ(at("ETS certificate", Model::ValueColumn, Qt::DisplayRole), "");
    model.executeCommand(nullptr, cell("ETS certificate", Model::CommandColumn));
    EXPECT_TRUE(dialogs.dialogs().empty());
}

// A read that fails after it built the rows leaves a view that shows exactly those rows.
TEST_F(ConfigurationTableTest, AViewShowsTheRowsOfAFailedRead)
{
    QTableView view;
    view.setModel(&model);
    // The first read builds the rows that the failing read below must leave in place.
    read();
    // A second read against a different module setup is expected to throw partway through.
    setUpModule(KivoProfile::Module5B01, 0x0800);
    model.setAuthorizeKeyOemProd(Bytes(16, 0x00));
    EXPECT_THROW(model.readConfiguration(bus.port()), Poco::Exception);
    EXPECT_GT(model.rowCount(), 0);
    // The view's header count matches the model's row count, so the view was told about the rows
    // that the failed read left.
    EXPECT_EQ(view.verticalHeader()->count(), model.rowCount());
    EXPECT_EQ(view.model()->index(0, 0).data(), "Manufacturer Id");
}

class ConfigurationDelegateTest : public ConfigurationTableTest
{
protected:
    // Reads first, then attaches the model and this delegate to a sized view, so visualRect gives
    // real cell geometry.
    void SetUp() override
    {
        read();
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(1000, 400);
    }

    QTableView view;
    ConfigurationDelegate delegate;
};

TEST_F(ConfigurationDelegateTest, ValueEditorsTakeTheItemsSize)
{
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> fdsk(delegate.createEditor(&view, option, cell("FDSK", Model::ValueColumn)));
    auto* fdskEdit = qobject_cast<qcl::HexLineEdit*>(fdsk.get());
    ASSERT_NE(fdskEdit, nullptr);
    // Sixteen bytes as spaced hex take 47 characters: 32 digits and 15 spaces.
    EXPECT_EQ(fdskEdit->byteCount(), 16);
    EXPECT_EQ(fdskEdit->maxLength(), 47);

    // An item without bytes: an editor without input mask.
    QStandardItemModel sized(1, 2);
    // The delegate takes the byte count from SizeRole alone, so a plain QStandardItemModel can
    // stand in; a count of 0 gives no input mask.
    sized.setData(sized.index(0, Model::ValueColumn), 0, Model::SizeRole);
    std::unique_ptr<QWidget> none(delegate.createEditor(&view, option, sized.index(0, Model::ValueColumn)));
    auto* noneEdit = qobject_cast<qcl::HexLineEdit*>(none.get());
    ASSERT_NE(noneEdit, nullptr);
    EXPECT_EQ(noneEdit->byteCount(), 0);
    EXPECT_EQ(noneEdit->inputMask(), "");

    // Through the delegate into the model and back.
    const QModelIndex serial = cell("Serial Number", Model::ValueColumn);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&view, option, serial));
    auto* serialEdit = qobject_cast<qcl::HexLineEdit*>(editor.get());
    // setEditorData loads the item's bytes, and setModelData writes the editor's bytes back, which
    // the model shows as spaced hex.
    delegate.setEditorData(serialEdit, serial);
    EXPECT_EQ(serialEdit->byteArray(), QByteArray::fromHex("00FA01020304"));
    serialEdit->setByteArray(QByteArray::fromHex("00FA00000009"));
    delegate.setModelData(serialEdit, &model, serial);
    EXPECT_EQ(serial.data(), "00 FA 00 00 00 09");
}

TEST_F(ConfigurationDelegateTest, TheLockIsChosenFromTwoEntries)
{
    const QModelIndex lock = cell("FDSK write lock state", Model::ValueColumn);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&view, QStyleOptionViewItem(), lock));
    auto* choice = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->count(), 2);
    EXPECT_EQ(choice->itemText(0), "00 (Unlocked)");
    EXPECT_EQ(choice->itemText(1), "01 (Locked)");
    // The value 00 selects entry 0.
    delegate.setEditorData(choice, lock);
    EXPECT_EQ(choice->currentIndex(), 0);
    choice->setCurrentIndex(1);
    // Entry 1 writes the byte 0x01 and counts as an edit, so the cell turns bold and blue.
    delegate.setModelData(choice, &model, lock);
    EXPECT_EQ(model.device().itemById(FdskLockStateItem).value, Bytes{0x01});
    EXPECT_EQ(lock.data(), "01 (Locked)");
    EXPECT_TRUE(lock.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(lock.data(Qt::ForegroundRole), QColor(Qt::blue));
}

// The Command button is drawn sunken only while the mouse button is held on the focused cell.
TEST_F(ConfigurationDelegateTest, TheCommandButtonIsSunkenOnlyWhilePressedOnTheFocusedCell)
{
    const QModelIndex command = cell("Serial Number", Model::CommandColumn);
    QStyleOptionViewItem option;
    // The delegate must draw the button inside this 100 by 30 cell at the reference's inset: 10
    // pixels left and right (100 − 20 = 80 wide) and 3 pixels top and bottom (30 − 6 = 24 high).
    option.rect = QRect(0, 0, 100, 30);
    option.palette = view.palette();
    // Renders the delegate on a white pixmap in the given state, so the result can be compared
    // image for image.
    const auto paint = [&](QStyle::State state) {
        QPixmap pixmap(100, 30);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        option.state = state;
        delegate.paint(&painter, option, command);
        painter.end();
        return pixmap.toImage();
    };
    // The style's own drawing of the two states, as reference.
    const auto button = [&](QStyle::State state) {
        QPixmap pixmap(100, 30);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        QStyleOptionButton reference;
        reference.rect = QRect(10, 3, 80, 24);
        reference.palette = view.palette();
        reference.text = "Increment";
        reference.state = QStyle::State_Enabled | state;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &reference, &painter, nullptr);
        painter.end();
        return pixmap.toImage();
    };
    const QImage raised = button(QStyle::State_Raised);
    const QImage sunken = button(QStyle::State_Sunken);
    // The states must look different, or the checks below would prove nothing.
    ASSERT_NE(raised, sunken);

    // The centre of the cell's visual rect puts both events inside the Command cell.
    const QPoint centre = view.visualRect(command).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Called through the base class, as the view calls it, so the override is reached whatever its
    // access is in the derived class.
    QAbstractItemDelegate& base = delegate;
    EXPECT_EQ(paint(QStyle::State_HasFocus), raised);
    base.editorEvent(&press, &model, option, command);
    // With the press held and focus on the cell, the button is drawn sunken.
    EXPECT_EQ(paint(QStyle::State_HasFocus), sunken);
    // The same press without focus is drawn raised.
    EXPECT_EQ(paint(QStyle::State_None), raised);
    base.editorEvent(&release, &model, option, command);
    // After the release, the button is drawn raised again.
    EXPECT_EQ(paint(QStyle::State_HasFocus), raised);
}

TEST_F(ConfigurationDelegateTest, TheStyleCentresTheWriteBoxAndKeepsOtherFocusFrames)
{
    // The proxy is built from the name of the application's current style, so its results can be
    // compared with that base style.
    CenteredBoxProxyStyle style(QApplication::style()->objectName());
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = QRect(100, 0, 60, 30);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;

    option.index = cell("Serial Number", Model::WriteColumn);
    const QRect box = style.subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
    // In the Write column the check box is centred in the cell, and the focus frame covers the
    // whole cell.
    EXPECT_EQ(box.center(), option.rect.center());
    EXPECT_EQ(style.subElementRect(QStyle::SE_ItemViewItemFocusRect, &option, &view), option.rect);

    option.index = cell("Serial Number", Model::OptionsColumn);
    // Any other column keeps the focus frame the base style computes.
    EXPECT_EQ(style.subElementRect(QStyle::SE_ItemViewItemFocusRect, &option, &view),
              style.baseStyle()->subElementRect(QStyle::SE_ItemViewItemFocusRect, &option, &view));

    option.index = cell("FDSK write lock state", Model::WriteColumn);
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.decorationSize = QSize(20, 20);
    const QRect icon = style.subElementRect(QStyle::SE_ItemViewItemDecoration, &option, &view);
    // The lock's 20 by 20 warning picture is aligned to the cell's right edge, matching the right
    // alignment the model gives for its decoration.
    EXPECT_EQ(icon.right(), option.rect.right());
}

}  // namespace
