/*
 * Table model of the module's configuration items, held in a TargetDevice, with tick maps for
 * Write, Increment and Generate kept by item name beside them. Reads and writes run the device
 * procedure on a copy of the device through the runner (runOnCopy), and the copy's results are
 * taken back here with a reset or an announcement to the view. A write logs its attempt and checks
 * repeated serial numbers and FDSKs, asking before it tries again. It then records the FDSK that
 * went in and runs the automatic options only after a clean write. The certificate row follows
 * every change of serial number or FDSK.
 */
#include "app/ConfigurationModel.h"

#include "app/RepeatedValues.h"
#include "app/SelectedKnxPort.h"
#include "app/device/ProcedureExceptions.h"
#include "app/device/ValueGenerators.h"
#include "app/device/WriteLog.h"
#include "core/FdskEntry.h"
#include "core/HexText.h"
#include "core/ObjectThreadCall.h"
#include "core/UserDialogs.h"
#include "utility/LoggerFormatter.h"

#include <Poco/Exception.h>

#include <QColor>
#include <QFont>
#include <QPixmap>

#include <algorithm>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <utility>

namespace talvo {

namespace {

// headerData indexes this by section, after checking that the section lies from 0 up to
// ColumnCount.
const char* const ColumnTitles[ConfigurationModel::ColumnCount] = {
    "Description", "Value", "Write", "Options/Notes", "Command"};

// Shown in the Value cell of an item that is writable, cannot be read back and has no value yet.
const char* const OnlyWriteable = "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- (only writeable)";

QString hexText(const Bytes& bytes)
{
    return QString::fromStdString(vormek::utility::bytesToHexString(bytes));
}

// The first byte of the lock state, 0 when there is none.
int lockByte(const Bytes& value)
{
    // Emptiness is tested first, since front() of an empty vector is undefined.
    return value.empty() ? 0 : value.front();
}

QVariant checked(bool on)
{
    return on ? Qt::Checked : Qt::Unchecked;
}

bool isChecked(const std::map<std::string, bool>& checks, const std::string& name)
{
    // A name absent from the map counts as unticked.
    const auto found = checks.find(name);
    return found != checks.end() && found->second;
}

// Tells the user why an FDSK entry was not taken. Shown from the event queue: the edit ends while
// the editor loses the focus, and a box opened then would take it in the middle of that.
void refuseFdsk(QObject* model, const QString& why)
{
    const QString message = QObject::tr("%1; the entry was not taken and the FDSK stays as it was.").arg(why);
    // The message is captured by value so it outlives this call. With the model as context object,
    // the queued call is dropped if the model is destroyed before it runs.
    QMetaObject::invokeMethod(
        model, [message] { qcl::UserDialogs::instance().warning(nullptr, QObject::tr("FDSK"), message); },
        Qt::QueuedConnection);
}

// Whether the item is the lock row set to lock (01): only then does its Write box count.
bool locks(const ConfigurationItem& item)
{
    // Only the one-byte value 01 locks: 00, an empty value and 01 00 do not.
    return item.isFdskLockState() && item.value == Bytes{0x01};
}

// Whether the row's Write box is drawn unticked whatever the "Write" map says: the lock row that
// does not lock, and a writable row without a value (the FDSK after a read). Such a box takes no
// tick and keeps none, so that the tick drawn is the tick kept.
bool writeBoxHeldOff(const ConfigurationItem& item)
{
    // A lock row at 00 is held off whatever _write says, and so is a writable row whose value is
    // empty. A non-lock row that is not writable never is.
    return (item.isFdskLockState() && !locks(item)) || (item.writable && item.value.empty());
}

// The lines joined, the empty ones left out.
std::string joinedLines(std::initializer_list<std::string> lines)
{
    // For example {"a", "", "b"} gives "a\nb", and all empty lines give "".
    std::string text;
    for (const std::string& line : lines)
        if (!line.empty())
            text += (text.empty() ? "" : "\n") + line;
    return text;
}

// What a write could not record, one line each.
std::string recordingFailureOf(const WriteLog* log, const std::string& certificateFailure)
{
    // Empty when the certificate did not fail and the log recorded no failure; a null log adds no
    // line.
    return joinedLines(
        {certificateFailure, log && !log->failure().empty() ? "Write log not complete: " + log->failure() : ""});
}

}  // namespace

ConfigurationModel::ConfigurationModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int ConfigurationModel::rowCount(const QModelIndex& parent) const
{
    // Flat table: only the invisible root has rows, one per device item.
    return parent.isValid() ? 0 : static_cast<int>(_device.getItems().size());
}

int ConfigurationModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool ConfigurationModel::isRow(const QModelIndex& index) const
{
    // A valid index has a row of 0 or more, so the item count is the only bound left to check.
    return index.isValid() && index.row() < rowCount();
}

QVariant ConfigurationModel::data(const QModelIndex& index, int role) const
{
    if (!isRow(index))
        return {};
    // An exception from the item lookup or the cell's formatting gives an empty variant, which the
    // view takes as nothing set.
    try {
        return cellData(_device.itemAt(static_cast<std::size_t>(index.row())), index.column(), role);
    } catch (...) {
        return {};
    }
}

QVariant ConfigurationModel::cellData(const ConfigurationItem& item, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        if (column == DescriptionColumn)
            return QString::fromStdString(item.name);
        if (column == ValueColumn) {
            // Order matters: an error text wins over everything, then the certificate's text in
            // place of bytes, then the placeholder for an item that cannot be read and has no
            // value. The lock state adds its meaning, any nonzero first byte reading "Locked".
            if (item.hasError)
                return QString::fromStdString(item.errorText);
            if (item.isCertificate())
                return QString::fromStdString(item.text);
            if (!item.readable && item.writable && item.value.empty())
                return QString(OnlyWriteable);
            if (item.isFdskLockState() && !item.value.empty())
                return QStringLiteral("%1 (%2)").arg(hexText(item.value), lockByte(item.value) ? "Locked" : "Unlocked");
            return hexText(item.value);
        }
        if (column == OptionsColumn) {
            // An item that is both incrementable and generatable shows Increment, here and in the
            // Command column.
            if (item.incrementable)
                return QStringLiteral("Increment");
            if (item.generatable)
                return QStringLiteral("Generate Random");
            if (item.isFdskLockState())
                return QStringLiteral("Caution! Locking is irreversible!");
        }
        if (column == CommandColumn) {
            if (item.incrementable)
                return QStringLiteral("Increment");
            if (item.generatable)
                return QStringLiteral("Generate");
            if (offersExport(item))
                return QStringLiteral("Export");
        }
        return {};
    case Qt::DecorationRole:
        if (column == WriteColumn && item.isFdskLockState())
            return QPixmap(QStringLiteral(":/images/error.png")).scaledToHeight(20, Qt::SmoothTransformation);
        return {};
    case Qt::EditRole:
        if (column != ValueColumn)
            return {};
        // The lock row edits as a number for the combo box, which finds its entry by this data;
        // other values edit as hex text.
        if (item.isFdskLockState())
            return lockByte(item.value);
        return hexText(item.value);
    case Qt::ToolTipRole:
        if (column == WriteColumn && item.isFdskLockState())
            return QStringLiteral("Lock the FDSK write forever");
        return {};
    case Qt::FontRole:
        // Only columns numbered up to ValueColumn get the bold font and the colours; red for an
        // error wins over blue for a change.
        if (column <= ValueColumn && item.isChanged()) {
            QFont font;
            font.setWeight(QFont::Bold);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        if (column > ValueColumn)
            return {};
        if (item.hasError)
            return QColor(Qt::red);
        if (item.isChanged())
            return QColor(Qt::blue);
        return {};
    case Qt::CheckStateRole:
        return checkState(item, column);
    case SizeRole:
        // The byte count in the Value column, which the hex editor takes as its length; the item
        // id in every other column.
        return column == ValueColumn ? QVariant(static_cast<int>(item.size)) : QVariant(item.id);
    case IdRole:
        return item.id;
    case DecorationAlignmentRole:
        if (column != WriteColumn)
            return {};
        // Given as int, since CenteredBoxProxyStyle reads both alignment roles with toInt.
        return static_cast<int>(item.isFdskLockState() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    case CheckAlignmentRole:
        return column == WriteColumn ? QVariant(static_cast<int>(Qt::AlignCenter)) : QVariant();
    default:
        return {};
    }
}

QVariant ConfigurationModel::checkState(const ConfigurationItem& item, int column) const
{
    if (column == WriteColumn) {
        // The held-off test comes first, so a lock row at 00 shows an empty box. A read-only or
        // failed item then shows no box at all (empty variant), and every other item shows its
        // _write tick.
        if (writeBoxHeldOff(item))
            return Qt::Unchecked;
        if (!item.writable || item.hasError)
            return {};
        return checked(isChecked(_write, item.name));
    }
    if (column == OptionsColumn) {
        if (item.incrementable)
            return checked(isChecked(_autoIncrement, item.name));
        if (item.generatable)
            return checked(isChecked(_autoGenerate, item.name));
    }
    return {};
}

bool ConfigurationModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!isRow(index))
        return QAbstractTableModel::setData(index, value, role);
    const ConfigurationItem& item = _device.itemAt(static_cast<std::size_t>(index.row()));
    if (role == Qt::EditRole && index.column() == ValueColumn)
        return editValue(index.row(), value);
    if (role == Qt::CheckStateRole && index.column() == WriteColumn) {
        // A held-off box refuses the tick, so the tick drawn is the tick stored. Only Qt::Checked
        // ticks: PartiallyChecked counts as unticked.
        if (writeBoxHeldOff(item))
            return false;
        setWriteChecked(item.name, value.toInt() == Qt::Checked);
        return true;
    }
    if (role == Qt::CheckStateRole && index.column() == OptionsColumn) {
        if (item.incrementable) {
            setAutoIncrementChecked(item.name, value.toInt() == Qt::Checked);
            return true;
        }
        if (item.generatable) {
            setAutoGenerateChecked(item.name, value.toInt() == Qt::Checked);
            return true;
        }
    }
    // Any other role or column goes to the base, which returns false.
    return QAbstractTableModel::setData(index, value, role);
}

bool ConfigurationModel::editValue(int row, const QVariant& value)
{
    ConfigurationItem& item = _device.itemAt(static_cast<std::size_t>(row));
    // Only a lock row the module reports as unlocked (00) takes the combo's number: 1 becomes 01,
    // anything else 00.
    if (item.isFdskLockState() && !item.deviceValue.empty() && item.deviceValue.front() == 0x00) {
        item.value = Bytes{static_cast<unsigned char>(value.toInt() == 1 ? 0x01 : 0x00)};
    } else {
        try {
            // A Poco::Exception from here on ends the edit with a message box and no change.
            Bytes bytes = qcl::hexToBytes(value.toString().toStdString(), " ");
            // A key is taken as typed; other values are cut or padded to their size.
            if (item.isFdsk()) {
                // The FDSK is checked before the resize below, so that a key of the wrong length
                // is refused rather than cut or padded.
                const QString refusal = qcl::fdskEntryRefusal(bytes);
                if (!refusal.isEmpty()) {
                    refuseFdsk(this, refusal);
                    return false;
                }
            }
            // With item.size 4, a typed "01 02" becomes 01 02 00 00, and five typed bytes keep
            // their first four.
            bytes.resize(item.size, 0x00);
            // An FDSK the record holds unrecorded is not replaced at once: the edit returns false
            // and the queued call asks first. An entry equal to the current value skips the
            // question.
            if (item.isFdsk() && _record.isHeld() && bytes != item.value) {
                // Asked from the event queue, as refuseFdsk tells; the entry is taken once let.
                QMetaObject::invokeMethod(
                    this,
                    [this, bytes] {
                        // The FDSK row may be gone by the time the queued call runs. setItemValue
                        // then updates the certificate and announces the cell, which this path
                        // leaves to it.
                        if (_device.hasItem(FdskItem)
                            && askToDropUnrecordedFdsk(nullptr, QObject::tr("The edit replaces it in the table.")))
                            setItemValue(static_cast<int>(_device.rowOfItem(FdskItem)), bytes);
                    },
                    Qt::QueuedConnection);
                return false;
            }
            item.value = bytes;
        } catch (const Poco::Exception& e) {
            qcl::UserDialogs::instance().information(
                nullptr, QObject::tr("Exception"), QString::fromStdString(e.displayText()));
            return false;
        }
    }
    // An edit can hold a box off (the lock set to 00), so its stored tick is dropped; setting 01
    // again then does not bring back a tick the user never saw.
    forgetTicksHeldOff();
    // The certificate comes from the serial number and the FDSK together, so a change to either
    // one works it out anew.
    if (item.isSerialNumber() || item.isFdsk())
        updateCertificate();
    return true;
}

QVariant ConfigurationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString(ColumnTitles[section]);
}

Qt::ItemFlags ConfigurationModel::flags(const QModelIndex& index) const
{
    // Selection is taken off every cell, also for indexes outside the rows.
    Qt::ItemFlags flags = QAbstractTableModel::flags(index) & ~Qt::ItemIsSelectable;
    if (!isRow(index))
        return flags;
    const ConfigurationItem& item = _device.itemAt(static_cast<std::size_t>(index.row()));
    switch (index.column()) {
    case ValueColumn:
        // The lock row is editable only when read without error with a module value starting 00;
        // every other row when writable and without error.
        if (item.isFdskLockState() ? !item.hasError && !item.deviceValue.empty() && item.deviceValue.front() == 0x00
                                   : item.writable && !item.hasError)
            flags |= Qt::ItemIsEditable;
        break;
    case WriteColumn:
        if (item.writable && !item.hasError && !writeBoxHeldOff(item))
            flags |= Qt::ItemIsUserCheckable;
        break;
    case OptionsColumn:
        // By the parentheses, a generatable option box stays checkable on a row with an error,
        // while an incrementable one does not.
        if (item.writable && ((item.incrementable && !item.hasError) || item.generatable))
            flags |= Qt::ItemIsUserCheckable;
        break;
    default:
        break;
    }
    return flags;
}

bool ConfigurationModel::isChanged(int row) const
{
    // at() throws std::out_of_range for a row outside the items.
    return _device.getItems().at(static_cast<std::size_t>(row)).isChanged();
}

void ConfigurationModel::setIndividualAddress(unsigned short address)
{
    _device.setIndividualAddress(address);
}

void ConfigurationModel::setAuthorize(bool use, unsigned int key)
{
    _device.setAuthorize(use, key);
}

void ConfigurationModel::setNewKey(bool write, unsigned int key)
{
    _device.setNewKey(write, key);
}

void ConfigurationModel::setAuthorizeKeyOemProd(const Bytes& key)
{
    _device.setAuthorizeKeyOemProd(key);
}

void ConfigurationModel::setNewKeyOemProd(bool write, const Bytes& key)
{
    _device.setNewKeyOemProd(write, key);
}

void ConfigurationModel::setWriteChecked(const std::string& name, bool checked)
{
    // Ticks are kept by item name, not by row, so they survive a re-read that rebuilds the rows as
    // long as the name comes back.
    _write[name] = checked;
}

void ConfigurationModel::setAutoIncrementChecked(const std::string& name, bool checked)
{
    _autoIncrement[name] = checked;
}

void ConfigurationModel::setAutoGenerateChecked(const std::string& name, bool checked)
{
    _autoGenerate[name] = checked;
}

void ConfigurationModel::setItemValue(int row, const Bytes& value)
{
    // Used for values set from outside the view, among them the queued FDSK edit, so it announces
    // the row's Value cell itself.
    _device.setItemValue(static_cast<std::size_t>(row), value);
    forgetTicksHeldOff();
    const ConfigurationItem& item = _device.getItems()[static_cast<std::size_t>(row)];
    if (item.isSerialNumber() || item.isFdsk())
        updateCertificate();
    announceValues(row, row);
}

void ConfigurationModel::readConfiguration()
{
    // The selected port is looked up when the read begins; the overload below runs on a given port
    // instead.
    read(&selectedKnxPort);
}

void ConfigurationModel::readConfiguration(const TargetDevice::KnxPortPtr& port)
{
    read([port] { return port; });
}

void ConfigurationModel::runOnCopy(const TargetDevice::KnxPortPtr& port, const DeviceProcedure& procedure,
    const std::function<void(TargetDevice&& copy)>& takeResults)
{
    // The procedure owns its copy: a runner may give it up and let it run on.
    const auto copy = std::make_shared<TargetDevice>(_device);
    // The identification is shown as soon as the procedure has it, not only when it ends. (A
    // procedure given up ends before the model goes: the window joins them first.)
    copy->setIdentificationReport(
        [this, address = _device.getIndividualAddress()](
            IdentificationState state, unsigned short deviceId, unsigned char variant) {
            // The report comes from the procedure, which may run on another thread; the model's
            // device is changed only inside the call made through callOnObjectThread.
            qcl::callOnObjectThread(*this, [this, address, state, deviceId, variant] {
                // A report for an address other than the one the copy was made for is dropped,
                // since the table no longer shows that module.
                if (_device.getIndividualAddress() != address)
                    return;
                _device.setIdentification(state, deviceId, variant);
                emit identificationChanged();
            });
        });
    // The lambda holds the shared copy, so the copy lives as long as the runner keeps the
    // procedure.
    const Procedure onCopy = [copy, procedure](const TargetDevice::StepReport& report) { procedure(*copy, report); };
    try {
        // Without a runner, the procedure runs here and now with an empty StepReport.
        if (_runner)
            _runner(port, onCopy);
        else
            onCopy({});
    } catch (const ProcedureGivenUpException&) {
        // A procedure given up still runs on the copy, so its results are not taken back while it
        // may still be changing them.
        throw;
    } catch (...) {
        // Any other failure still hands back what the copy got so far (rows read, the write's
        // outcome), then rethrows.
        takeResults(std::move(*copy));
        throw;
    }
    takeResults(std::move(*copy));
}

void ConfigurationModel::read(const PortFinder& findPort)
{
    // The port first: when no port is open, the table stays as it was. The view then shows no rows
    // while the module is read, and the rows the read built when it ends, also when it fails part
    // way.
    const TargetDevice::KnxPortPtr port = findPort();
    beginResetModel();
    _device.clearItems();
    endResetModel();
    // The device is copied after clearItems, so the copy starts with no items; allDevices is
    // captured by value for the procedure.
    runOnCopy(
        port,
        [port, allDevices = _allDevices](TargetDevice& device, const TargetDevice::StepReport& report) {
            device.read(port, allDevices, report);
        },
        [this](TargetDevice&& copy) {
            beginResetModel();
            _device.takeResultsOf(std::move(copy));
            // Inside the reset, so the Write boxes the view draws after it match _write.
            forgetTicksHeldOff();
            endResetModel();
            // A certificate that cannot be worked out is left empty rather than failing a read
            // whose rows are already shown.
            try {
                updateCertificate();
            } catch (...) {
                _certificate = {};
            }
        });
}

ConfigurationModel::Selection ConfigurationModel::selectedItems() const
{
    // The Write boxes as the table draws them.
    Selection selection;
    for (const ConfigurationItem& item : _device.getItems()) {
        // checkState already gives Unchecked for held-off rows, so those never enter the
        // selection; ticked rows without a value are left out too.
        if (checkState(item, WriteColumn) == Qt::Checked && !item.value.empty())
            selection.insert(item.name);
    }
    return selection;
}

bool ConfigurationModel::isFdskLockSelected(const Selection& selection) const
{
    if (!_device.hasItem(FdskLockStateItem))
        return false;
    const ConfigurationItem& lock = _device.itemById(FdskLockStateItem);
    // The lock row counts only when selected and set to 01.
    return selection.count(lock.name) > 0 && locks(lock);
}

void ConfigurationModel::forgetTicksHeldOff()
{
    // Erasing rather than setting false leaves in the map only ticks the table can draw.
    for (const ConfigurationItem& item : _device.getItems())
        if (writeBoxHeldOff(item))
            _write.erase(item.name);
}

bool ConfigurationModel::isFdskLocked() const
{
    // Reads deviceValue, what the module reported, not the table's edit: any nonzero first byte
    // counts as locked, an empty value as not.
    return _device.hasItem(FdskLockStateItem) && lockByte(_device.itemById(FdskLockStateItem).deviceValue) != 0;
}

bool ConfigurationModel::incrementsAfterWrite(const ConfigurationItem& item, const Selection& selection) const
{
    // An option runs after a write only for an item that was written (in the selection) and whose
    // option box is ticked.
    return selection.count(item.name) && item.incrementable && isChecked(_autoIncrement, item.name);
}

bool ConfigurationModel::generatesAfterWrite(const ConfigurationItem& item, const Selection& selection) const
{
    return selection.count(item.name) && item.generatable && isChecked(_autoGenerate, item.name);
}

std::string ConfigurationModel::automaticOptionsDue(const Selection& selection) const
{
    const auto any = [this](const std::function<bool(const ConfigurationItem&)>& runs) {
        return std::any_of(_device.getItems().begin(), _device.getItems().end(), runs);
    };
    const bool increment = any([&](const ConfigurationItem& item) { return incrementsAfterWrite(item, selection); });
    const bool generate = any([&](const ConfigurationItem& item) { return generatesAfterWrite(item, selection); });
    // With a ticked Increment on one selected item and a ticked Generate on another, this gives
    // "Increment and Generate"; with neither due, the empty string, which tableKeepsNote takes as
    // no options.
    if (increment && generate)
        return "Increment and Generate";
    return increment ? "Increment" : generate ? "Generate" : "";
}

void ConfigurationModel::autoIncrement(const Selection& selection)
{
    for (std::size_t row = 0; row < _device.getItems().size(); ++row) {
        ConfigurationItem& item = _device.itemAt(row);
        if (incrementsAfterWrite(item, selection))
            item.value = incrementValue(item.value);
    }
    // Worked out once after all rows, since the serial number may be among them.
    updateCertificate();
}

void ConfigurationModel::autoGenerate(const Selection& selection)
{
    for (std::size_t row = 0; row < _device.getItems().size(); ++row) {
        ConfigurationItem& item = _device.itemAt(row);
        if (!generatesAfterWrite(item, selection))
            continue;
        Bytes value = generateRandom(item.size);
        // Each generated FDSK still asks before it replaces one the record holds unrecorded; a
        // refusal keeps the old value and the loop goes on with the next row.
        if (mayReplaceFdsk(nullptr, item, value, QObject::tr("Generate after the write replaces it in the table.")))
            item.value = std::move(value);
    }
    updateCertificate();
}

void ConfigurationModel::logAttempt(WriteLog& log, const Selection& selection) const
{
    // The same plan the write follows. For the two new keys and the FDSK only the name is logged;
    // for every other row, its value in hex too. Items left out follow with their reasons.
    const TargetDevice::WritePlan plan = _device.planWrite(selection);
    log.beginAttempt();
    if (plan.newKeyOemProd)
        log.maskedItem(TargetDevice::NewKeyOemProdName);
    for (std::size_t row : plan.rows) {
        const ConfigurationItem& item = _device.itemAt(row);
        if (item.isFdsk())
            log.maskedItem(item.name);
        else
            log.item(item.name, vormek::utility::bytesToHexString(item.value));
    }
    if (plan.newKey)
        log.maskedItem(TargetDevice::NewKeyName);
    if (!plan.leftOut.empty()) {
        log.leftOutItems();
        for (const TargetDevice::WritePlan::LeftOut& item : plan.leftOut)
            log.leftOut(item.name, item.reason);
    }
    log.separator();
}

namespace {

// Tells, after a write that stopped once the serial number or the FDSK went into the module (or
// may have), that the table still holds them, and which of the automatic options due did not run.
std::string tableKeepsNote(const TargetDevice::WriteOutcome& outcome, const std::string& optionsDue)
{
    // With optionsDue "Increment" this begins "Increment did not run: the table still holds"; with
    // none it begins "The table still holds".
    return (optionsDue.empty() ? std::string("The table") : optionsDue + " did not run: the table") + " still holds "
        + serialNumberAndFdskText(outcome.serialNumber.value, outcome.fdsk.any())
        + (outcome.mayHaveBeenWritten() ? " that may have been written into" : " written into") + " this module.";
}

}  // namespace

bool ConfigurationModel::writeConfiguration(const Selection& selection, const std::string& logFolder)
{
    return write(&selectedKnxPort, selection, logFolder);
}

bool ConfigurationModel::writeConfiguration(
    const TargetDevice::KnxPortPtr& port, const Selection& selection, const std::string& logFolder)
{
    return write([port] { return port; }, selection, logFolder);
}

// Returns false only when the user declines to write into another module, and true on success. A
// log that cannot be begun, or records that cannot be listed, throw before the module is touched.
// Every other failure is rethrown once the log, the record and the notes are settled.
bool ConfigurationModel::write(const PortFinder& findPort, const Selection& selection, const std::string& logFolder)
{
    // Notes of an earlier write are cleared first, so the window tells only this write's.
    _recordingFailure.clear();
    _keptValuesNote.clear();
    _unconfirmedNote.clear();
    _earlierFdskNote.clear();
    std::unique_ptr<WriteLog> log;
    if (!logFolder.empty()) {
        log = std::make_unique<WriteLog>(logFolder);
        logAttempt(*log, selection);
        // A log that cannot be begun stops the write before anything reaches the module.
        if (!log->failure().empty())
            throw Poco::WriteFileException(log->failure());
    }
    const TargetDevice::WritePlan plan = _device.planWrite(selection);
    // A log folder whose certificate files cannot be listed stops the write as one that fails.
    RepeatedValues repeated = [&] {
        try {
            return RepeatedValues(_record.writes(), _device.valueWritten(plan, SerialNumberItem),
                _device.valueWritten(plan, FdskItem), logFolder, _device.getIndividualAddress());
        } catch (...) {
            if (log)
                log->failed(failureText(std::current_exception()));
            throw;
        }
    }();
    // Whatever happens to the log and the certificate file from here on is told beside the
    // module's result, never in its place.
    TargetDevice::WriteOutcome outcome;
    std::exception_ptr failure;
    // The loop runs again only after the user confirms writing into another module, taking
    // repeated.check() anew for the next try.
    for (bool ended = false; !ended;) {
        ended = true;
        try {
            runWrite(findPort(), selection, repeated.check(), outcome);
        } catch (const AnotherModuleException&) {
            // Nothing is written yet: into this module only with the user's word.
            const std::string asked = repeated.text(outcome);
            if (!repeated.confirm(outcome)) {
                _unconfirmedNote = repeated.notConfirmed(outcome);
                if (log)
                    log->failed(asked + "\nNot confirmed: nothing was written.");
                return false;
            }
            if (log)
                log->note("Confirmed: " + asked);
            ended = false;
        } catch (const ProcedureGivenUpException&) {
            // It runs on without being waited for: any item it was to write may be in the module.
            outcome = _device.unknownWriteOutcome(selection);
            failure = std::current_exception();
        } catch (...) {
            // Kept rather than thrown, because the recording below has to happen first.
            failure = std::current_exception();
        }
    }
    // The certificate of the FDSK that went into the module, also when the write stopped after it.
    // An FDSK cannot be read back from the module: while nothing records the one that went in, the
    // table keeps it for the user to export its certificate.
    const std::string optionsDue = automaticOptionsDue(selection);
    // Recording runs whatever the result, so an FDSK that went in before a failure is still
    // recorded or kept; a keptFdskNote that is not empty means the table keeps it unrecorded.
    const FdskRecord::Recorded recorded
        = _record.record(log.get(), _device, outcome, logFolder, std::time(nullptr), optionsDue);
    // A failed write that planned an FDSK, with none in the outcome, gets the note that no FDSK
    // went in.
    if (failure && !outcome.fdsk.any() && !_device.valueWritten(plan, FdskItem).empty())
        _earlierFdskNote = FdskRecord::NoFdskWentIn;
    // The table's certificate says so when it is that of an FDSK that may have been written.
    updateCertificate();
    const std::string& keptFdsk = recorded.keptFdskNote;
    // The options are skipped while the table keeps an FDSK, which a Generate would replace. The
    // row check keeps announceValues from being given row -1 on an empty table.
    if (!failure && keptFdsk.empty() && rowCount() > 0) {
        autoIncrement(selection);
        autoGenerate(selection);
        announceValues(0, rowCount() - 1);
    }
    // Only a failed write whose outcome has a serial number or FDSK gets this note, and only when
    // no kept-FDSK note already tells of them.
    if (failure && (outcome.serialNumber.any() || outcome.fdsk.any()) && keptFdsk.empty())
        _keptValuesNote = tableKeepsNote(outcome, optionsDue);
    if (log && failure)
        log->failed(failureText(failure));
    else if (log)
        log->succeeded();
    // The log's failure, the certificate's failure and the kept-FDSK note, each as its own line,
    // the empty ones left out.
    _recordingFailure = joinedLines({recordingFailureOf(log.get(), recorded.certificateFailure), keptFdsk});
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void ConfigurationModel::runWrite(const TargetDevice::KnxPortPtr& port, const Selection& selection,
    const TargetDevice::ModuleCheck& moduleCheck, TargetDevice::WriteOutcome& outcome)
{
    runOnCopy(
        port,
        [port, selection, moduleCheck, allDevices = _allDevices](
            TargetDevice& device, const TargetDevice::StepReport& report) {
            device.write(port, selection, allDevices, report, moduleCheck);
        },
        [this, &outcome](TargetDevice&& copy) {
            // The outcome is read before the copy is moved from.
            outcome = copy.lastWriteOutcome();
            _device.takeResultsOf(std::move(copy));
            if (rowCount() > 0)
                announceValues(0, rowCount() - 1);
        });
}

void ConfigurationModel::executeCommand(QWidget* parent, const QModelIndex& index)
{
    if (!isRow(index))
        return;
    ConfigurationItem& item = _device.itemAt(static_cast<std::size_t>(index.row()));
    // Increment wins over Generate. A changed FDSK asks first, and a refusal leaves the value as
    // it was.
    if (item.incrementable || item.generatable) {
        Bytes value = item.incrementable ? incrementValue(item.value) : generateRandom(item.size);
        if (!mayReplaceFdsk(parent, item, value, QObject::tr("Generate replaces it in the table.")))
            return;
        item.value = std::move(value);
        updateCertificate();
        // From Description to Value, since a changed item's font and colour change in both.
        emit dataChanged(this->index(index.row(), DescriptionColumn), this->index(index.row(), ValueColumn));
    } else if (offersExport(item)) {
        exportCertificate(parent);
    }
}

void ConfigurationModel::updateCertificate()
{
    // Cleared first, so a table without both rows shows no certificate.
    _certificate = {};
    if (_device.hasItem(SerialNumberItem) && _device.hasItem(FdskItem))
        _certificate
            = _record.certificateOf(_device.itemById(SerialNumberItem).value, _device.itemById(FdskItem).value);
    if (!_device.hasItem(CertificateItem))
        return;
    _device.itemById(CertificateItem).text = _certificate.text;
    announceCertificateRow();
}

void ConfigurationModel::announceCertificateRow()
{
    if (!_device.hasItem(CertificateItem))
        return;
    const int row = static_cast<int>(_device.rowOfItem(CertificateItem));
    emit dataChanged(index(row, ValueColumn), index(row, CommandColumn));
}

bool ConfigurationModel::askToDropUnrecordedFdsk(QWidget* parent, const QString& action)
{
    // The certificate row is announced whatever the answer, since Export depends on whether the
    // record still holds the FDSK.
    const bool goesAhead = _record.askToDrop(parent, action);
    // An FDSK let go no longer offers its Export.
    announceCertificateRow();
    return goesAhead;
}

bool ConfigurationModel::offersExport(const ConfigurationItem& item) const
{
    // A held FDSK's certificate goes under its modules' serial numbers, whatever the table shows.
    return item.isCertificate()
        && (!item.text.empty() || (_device.hasItem(FdskItem) && _record.holds(_device.itemById(FdskItem).value)));
}

bool ConfigurationModel::exportCertificate(QWidget* parent)
{
    // Without both rows there is nothing to export, and the result is false.
    if (!_device.hasItem(SerialNumberItem) || !_device.hasItem(FdskItem))
        return false;
    const Bytes& fdsk = _device.itemById(FdskItem).value;
    // A held FDSK goes out through the record's own export, which then changes what the
    // certificate row offers; otherwise the certificate is made from the table's serial number and
    // FDSK.
    if (_record.holds(fdsk)) {
        const bool exported = _record.exportHeld(parent);
        announceCertificateRow();
        return exported;
    }
    return _record.exportCertificate(parent, _device.itemById(SerialNumberItem).value, fdsk);
}

bool ConfigurationModel::mayReplaceFdsk(
    QWidget* parent, const ConfigurationItem& item, const Bytes& value, const QString& action)
{
    // The conditions short-circuit: an item that is not the FDSK, and an unchanged FDSK, never
    // ask.
    return !item.isFdsk() || value == item.value || askToDropUnrecordedFdsk(parent, action);
}

void ConfigurationModel::announceValues(int first, int last)
{
    // Only the Value column is announced, across the rows from first to last.
    emit dataChanged(index(first, ValueColumn), index(last, ValueColumn));
}

}  // namespace talvo
