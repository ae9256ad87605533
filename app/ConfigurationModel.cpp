#include "app/ConfigurationModel.h"

#include "app/SelectedKnxPort.h"
#include "app/device/ValueGenerators.h"
#include "app/device/WriteLog.h"
#include "core/UserDialogs.h"
#include "utility/LoggerFormatter.h"

#include <Poco/Exception.h>

#include <QApplication>
#include <QCursor>

#include <ctime>
#include <exception>

namespace talvo {

namespace {

enum Column
{
    DescriptionColumn,
    ValueColumn,
    WriteColumn,
    OptionsColumn,
    CommandColumn,
    ColumnCount,
};

const char* const ColumnTitles[ColumnCount] = {"Description", "Value", "Write", "Options/Notes", "Command"};

bool isChecked(const std::map<std::string, bool>& checks, const std::string& name)
{
    const auto found = checks.find(name);
    return found != checks.end() && found->second;
}

// What ended a write, as the log and the caller see it.
std::string reasonOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Poco::Exception& e) {
        return e.displayText();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

}  // namespace

ConfigurationModel::ConfigurationModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int ConfigurationModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_device.getItems().size());
}

int ConfigurationModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConfigurationModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const ConfigurationItem& item = _device.getItems()[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case DescriptionColumn:
        return QString::fromStdString(item.name);
    case ValueColumn:
        if (item.hasError)
            return QString::fromStdString(item.errorText);
        if (item.isCertificate())
            return QString::fromStdString(item.text);
        return QString::fromStdString(vormek::utility::bytesToHexString(item.value));
    default:
        return {};
    }
}

QVariant ConfigurationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString(ColumnTitles[section]);
}

bool ConfigurationModel::isChanged(int row) const
{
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
    _device.setItemValue(static_cast<std::size_t>(row), value);
    const ConfigurationItem& item = _device.getItems()[static_cast<std::size_t>(row)];
    if (item.isSerialNumber() || item.isFdsk())
        updateCertificate();
    announceValues(row, row);
}

void ConfigurationModel::readConfiguration()
{
    read(&selectedKnxPort);
}

void ConfigurationModel::readConfiguration(const TargetDevice::KnxPortPtr& port)
{
    read([port] { return port; });
}

void ConfigurationModel::read(const PortFinder& findPort)
{
    // The port first: when no port is open, the table stays as it was.
    const TargetDevice::KnxPortPtr port = findPort();
    if (rowCount() > 0) {
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        _device.clearItems();
        endRemoveRows();
    }
    // The rows the read built so far are shown also when it fails.
    struct ShowRows
    {
        ConfigurationModel& model;
        ~ShowRows()
        {
            model.updateCertificate();
            if (model.rowCount() > 0) {
                model.beginInsertRows(QModelIndex(), 0, model.rowCount() - 1);
                model.endInsertRows();
            }
        }
    } showRows{*this};
    _device.read(port, _allDevices);
}

ConfigurationModel::Selection ConfigurationModel::selectedItems() const
{
    Selection selection;
    for (const ConfigurationItem& item : _device.getItems()) {
        if (isChecked(_write, item.name) && !item.value.empty())
            selection.insert(item.name);
    }
    return selection;
}

bool ConfigurationModel::isFdskLockSelected(const Selection& selection) const
{
    return _device.hasItem(FdskLockStateItem) && selection.count(_device.itemById(FdskLockStateItem).name) > 0;
}

void ConfigurationModel::autoIncrement(const Selection& selection)
{
    for (std::size_t row = 0; row < _device.getItems().size(); ++row) {
        ConfigurationItem& item = _device.itemAt(row);
        if (selection.count(item.name) && item.incrementable && isChecked(_autoIncrement, item.name))
            item.value = incrementValue(item.value);
    }
    updateCertificate();
}

void ConfigurationModel::autoGenerate(const Selection& selection)
{
    for (std::size_t row = 0; row < _device.getItems().size(); ++row) {
        ConfigurationItem& item = _device.itemAt(row);
        if (selection.count(item.name) && item.generatable && isChecked(_autoGenerate, item.name))
            item.value = generateRandom(item.size);
    }
    updateCertificate();
}

void ConfigurationModel::logAttempt(WriteLog& log, const Selection& selection) const
{
    log.beginAttempt();
    if (_device.getWriteNewKeyOemProd())
        log.maskedItem("Authorize Key OEM Prod");
    for (const ConfigurationItem& item : _device.getItems()) {
        if (!item.writable || !selection.count(item.name))
            continue;
        if (item.isFdsk())
            log.maskedItem(item.name);
        else
            log.item(item.name, vormek::utility::bytesToHexString(item.value));
    }
    if (_device.writesNewKey())
        log.maskedItem("Authorize Key");
    log.separator();
}

std::string ConfigurationModel::storeCertificate(WriteLog& log, const Selection& selection, const std::string& logFolder)
{
    if (!_device.hasItem(SerialNumberItem) || !_device.hasItem(FdskItem) || !_device.hasItem(CertificateItem))
        return {};
    const ConfigurationItem& serialNumber = _device.itemById(SerialNumberItem);
    const ConfigurationItem& fdsk = _device.itemById(FdskItem);
    if (!selection.count(serialNumber.name) && !selection.count(fdsk.name))
        return {};
    // What the module now holds, not what the table may show beside it.
    const Certificate written = deriveCertificate(serialNumber.deviceValue, fdsk.deviceValue);
    if (written.isEmpty())
        return {};
    log.additionalItems();
    log.maskedItem(_device.itemById(CertificateItem).name);
    log.separator();
    try {
        writeCertificateFile(logFolder, serialNumber.deviceValue, written.svg, std::time(nullptr));
        return {};
    } catch (...) {
        return reasonOf(std::current_exception());
    }
}

void ConfigurationModel::writeConfiguration(const Selection& selection, const std::string& logFolder)
{
    write(&selectedKnxPort, selection, logFolder);
}

void ConfigurationModel::writeConfiguration(
    const TargetDevice::KnxPortPtr& port, const Selection& selection, const std::string& logFolder)
{
    write([port] { return port; }, selection, logFolder);
}

void ConfigurationModel::write(const PortFinder& findPort, const Selection& selection, const std::string& logFolder)
{
    std::unique_ptr<WriteLog> log;
    if (!logFolder.empty()) {
        log = std::make_unique<WriteLog>(logFolder);
        logAttempt(*log, selection);
    }
    std::string certificateFailure;
    try {
        _device.write(findPort(), selection, _allDevices);
        if (log)
            certificateFailure = storeCertificate(*log, selection, logFolder);
        if (rowCount() > 0) {
            autoIncrement(selection);
            autoGenerate(selection);
            announceValues(0, rowCount() - 1);
        }
    } catch (...) {
        if (log)
            log->failed(reasonOf(std::current_exception()));
        throw;
    }
    if (!certificateFailure.empty()) {
        const std::string reason = "Configuration written, certificate file not written: " + certificateFailure;
        log->failed(reason);
        throw Poco::WriteFileException(reason);
    }
    if (log)
        log->succeeded();
}

void ConfigurationModel::updateCertificate()
{
    _certificate = {};
    if (_device.hasItem(SerialNumberItem) && _device.hasItem(FdskItem))
        _certificate = deriveCertificate(_device.itemById(SerialNumberItem).value, _device.itemById(FdskItem).value);
    if (!_device.hasItem(CertificateItem))
        return;
    _device.itemById(CertificateItem).text = _certificate.text;
    const int row = static_cast<int>(_device.rowOfItem(CertificateItem));
    emit dataChanged(index(row, ValueColumn), index(row, ValueColumn));
}

bool ConfigurationModel::exportCertificate(QWidget* parent)
{
    if (_certificate.isEmpty())
        return false;
    const QString path = qcl::UserDialogs::instance().getSaveFileName(
        parent, QObject::tr("Save As"), "certificate.svg", QObject::tr("svg (*.svg)"));
    if (path.isEmpty())
        return false;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    struct RestoreCursor
    {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;
    writeOwnerFile(path.toStdString(), _certificate.svg);
    return true;
}

void ConfigurationModel::announceValues(int first, int last)
{
    emit dataChanged(index(first, ValueColumn), index(last, ValueColumn));
}

}  // namespace talvo
