#include "vormek/access/busmonitor/BusMonitorModel.h"

#include "core/ModelResetGuard.h"
#include "core/Resources.h"
#include "filter/Filter.h"
#include "vormek/access/busmonitor/BuiltInFilters.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"
#include "vormek/access/busmonitor/TelegramRow.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <chrono>
#include <utility>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.BusmonitorModel");
    return instance;
}

// Runs one step of the intake; what it throws is logged and the telegram is not recorded. False
// when it threw.
template <class Step>
bool intakeStep(Step step)
{
    try {
        step();
        return true;
    } catch (const Poco::Exception& e) {
        logger().error(fmt::format("Error in onPacketIndication {}", e.displayText()), __FILE__, __LINE__);
    } catch (...) {
        logger().error("Unknown error in onPacketIndication", __FILE__, __LINE__);
    }
    return false;
}

}  // namespace

BusMonitorModel::BusMonitorModel(QObject* parent) : BusMonitorModel(std::make_shared<SqliteRowStore>(), parent) {}

BusMonitorModel::BusMonitorModel(std::shared_ptr<RowStore> store, QObject* parent, std::size_t intakeRows)
    : QAbstractTableModel(parent), _store(std::move(store)), _intake(intakeRows)
{
    qInitBusMonitorResources();
    _store->create();
    Filters filters;
    for (std::int32_t type : builtInFilterTypes())
        filters.add(makeBuiltInFilter(type));
    for (const FilterPtr& global : GlobalFilters::instance())
        filters.add(global);
    _store->setFilters(filters, false);
    _insertTimer.setSingleShot(true);
    connect(&_insertTimer, &QTimer::timeout, this, &BusMonitorModel::onInsert);
    connect(this, &BusMonitorModel::insert, this, &BusMonitorModel::scheduleInsert, Qt::AutoConnection);
    connect(this, &BusMonitorModel::telegramsLost, this, &BusMonitorModel::onTelegramsLost, Qt::AutoConnection);
    _lossTimer.setSingleShot(true);
    _lossTimer.setInterval(InsertIntervalMs);
    connect(&_lossTimer, &QTimer::timeout, this, [this] {
        // Cleared first: a telegram lost from here on is noticed again.
        _lossNoticed = false;
        publishLostCount();
    });
    _intakeThread = std::thread([this] { runIntake(); });
}

BusMonitorModel::~BusMonitorModel()
{
    _intake.stop();
    _room.notify_all();
    _intakeThread.join();
    _store->close();
}

int BusMonitorModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _rowCount;
}

int BusMonitorModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool BusMonitorModel::hasPendingTelegrams() const
{
    std::lock_guard<std::mutex> lock(_queueMutex);
    return !_pendingRows.empty() || _passedVisibleRows != 0 || _intake.backlog() != 0;
}

std::size_t BusMonitorModel::intakeBacklog() const
{
    return _intake.backlog();
}

unsigned int BusMonitorModel::lostTelegramCount() const
{
    return _intake.lostCount();
}

void BusMonitorModel::addTelegram(std::shared_ptr<vormek::connector::Packet> packet, int direction)
{
    // The recording the telegram belongs to: a clear while its row is made leaves it out.
    const std::uint64_t recording = _intake.recording();
    const bool made = intakeStep([&] {
        if (_intake.push(makeDeliveredRow(packet, direction), recording) == TelegramIntake::Pushed::Lost &&
            !_lossNoticed.exchange(true))
            emit telegramsLost();
    });
    if (!made)
        _intake.skip(recording);
}

void BusMonitorModel::runIntake()
{
    while (_intake.waitForRow()) {
        std::unique_lock<std::mutex> addLock(_addMutex);
        waitForRoom(addLock);
        TelegramIntake::Taken taken;
        if (_intake.take(taken))
            recordTelegram(taken);
    }
}

void BusMonitorModel::recordTelegram(TelegramIntake::Taken& taken)
{
    bool first = false;
    bool full = false;
    intakeStep([&] {
        const FilterSettings settings = _store->filters()->firstMatchSettings(taken.row->properties);
        if (settings.active && settings.action == FilterActionDrop)
            return;
        markTelegramRow(*taken.row, taken.number, settings);
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (taken.recording != _intake.recording())
            return;  // a clear ran since the row was taken
        first = _pendingRows.empty();
        _pendingRows.push_back(std::move(taken.row));
        full = _pendingRows.size() >= MaxPendingRows;
    });
    // Only now: until the row is queued, the backlog counts it as not yet in the table.
    _intake.finish();
    intakeStep([&] {
        if (first)
            emit insert();
        if (full)
            passPendingRows();
    });
}

void BusMonitorModel::waitForRoom(std::unique_lock<std::mutex>& addLock)
{
    // Only an open store has a writer that takes rows; one left without a file by a failed open,
    // save or clear has none, and the intake goes on rather than wait for good.
    while (_store->pendingRowCount() >= MaxWaitingRows && _store->isOpen() && !_intake.stopped())
        _room.wait_for(addLock, std::chrono::milliseconds(1));
}

void BusMonitorModel::onTelegramsLost()
{
    publishLostCount();
    _lossTimer.start();
}

void BusMonitorModel::publishLostCount()
{
    const unsigned int lost = _intake.lostCount();
    if (lost == _shownLost)
        return;
    _shownLost = lost;
    emit lostTelegramsChanged(lost);
}

void BusMonitorModel::passPendingRows()
{
    std::lock_guard<std::mutex> handover(_handoverMutex);
    std::vector<RowPtr> rows;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        // The GUI thread may have taken them meanwhile.
        if (_pendingRows.size() < MaxPendingRows)
            return;
        rows.swap(_pendingRows);
        for (const RowPtr& row : rows)
            _passedVisibleRows += row->is_visible ? 1 : 0;
    }
    // The GUI thread counts them into the table with the rows it takes next (the insert of the
    // first of them is still on its way).
    _store->addRows(std::move(rows));
}

void BusMonitorModel::scheduleInsert()
{
    if (_insertTimer.isActive())
        return;
    const qint64 since = _lastInsert.isValid() ? _lastInsert.elapsed() : InsertIntervalMs;
    if (since >= InsertIntervalMs)
        onInsert();
    else
        _insertTimer.start(static_cast<int>(InsertIntervalMs - since));
}

void BusMonitorModel::onInsert()
{
    // Takes every queued row, so a scheduled call has nothing left to do.
    _insertTimer.stop();
    _lastInsert.restart();
    if (!_modified)
        setModified(true);
    int visible = 0;
    {
        std::lock_guard<std::mutex> handover(_handoverMutex);
        std::vector<RowPtr> rows;
        {
            std::lock_guard<std::mutex> lock(_queueMutex);
            rows.swap(_pendingRows);
            visible = std::exchange(_passedVisibleRows, 0);
        }
        for (const RowPtr& row : rows)
            visible += row->is_visible ? 1 : 0;
        _store->addRows(std::move(rows));
    }
    if (visible == 0)
        return;
    beginInsertRows(QModelIndex(), _rowCount, _rowCount + visible - 1);
    _rowCount += visible;
    endInsertRows();
}

void BusMonitorModel::removeAllTelegrams()
{
    // No rows are passed to the store while it starts its new file and the queue is emptied.
    std::unique_lock<std::mutex> handover(_handoverMutex);
    // The store first: when it cannot start a new file, the table and its numbering stay.
    _store->clear();
    if (!_modified)
        setModified(true);
    if (_rowCount != 0) {
        beginRemoveRows(QModelIndex(), 0, _rowCount - 1);
        _rowCount = 0;
        endRemoveRows();
    }
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _pendingRows.clear();
        _passedVisibleRows = 0;
        _intake.restart();
    }
    handover.unlock();
    _room.notify_all();
    publishLostCount();
}

void BusMonitorModel::enableStoreProperties(bool enable)
{
    _store->enableStoreProperties(enable);
}

bool BusMonitorModel::storePropertiesEnabled() const
{
    return _store->storePropertiesEnabled();
}

void BusMonitorModel::open(const std::string& path)
{
    // No telegram is built while the recording changes under it; those already built go to the
    // recording they belong to before it is closed.
    std::lock_guard<std::mutex> addLock(_addMutex);
    if (hasPendingTelegrams())
        onInsert();
    {
        beginResetModel();
        const ModelResetGuard guard([this] { endResetModel(); });
        // A failed open records on in the previous file, whose rows and numbers stay.
        const int stored = _store->open(path);
        const int last = _store->lastNumber();
        const int visible = _store->rowCount();
        if (stored < 0 || last < 0 || visible < 0) {
            logger().error(fmt::format("Unable to open store {}", path), __FILE__, __LINE__);
            _intake.continueAfter(0);
            _rowCount = 0;
        } else {
            _intake.continueAfter(last);
            _rowCount = visible;
        }
    }
    restoreBuiltInFilters();
    if (_modified)
        setModified(false);
    publishLostCount();
}

void BusMonitorModel::restoreBuiltInFilters()
{
    const std::shared_ptr<const Filters> stored = _store->filters();
    Filters filters;
    for (std::int32_t type : builtInFilterTypes()) {
        bool present = false;
        for (const FilterPtr& filter : *stored)
            present = present || filter->settings().type == type;
        if (!present)
            filters.add(makeBuiltInFilter(type));
    }
    for (const FilterPtr& filter : *stored)
        filters.add(filter);
    _store->setFilters(filters, false);
}

unsigned int BusMonitorModel::save(const std::string& path)
{
    if (hasPendingTelegrams())
        onInsert();
    // Rows passed on by the intake meanwhile would miss the file's window; they wait for the save.
    std::lock_guard<std::mutex> handover(_handoverMutex);
    const unsigned int lost = _store->saveAs(path);
    if (_modified)
        setModified(false);
    return lost;
}

bool BusMonitorModel::isModified() const
{
    return _modified;
}

void BusMonitorModel::setModified(bool modified)
{
    if (_modified == modified)
        return;
    _modified = modified;
    emit this->modified(modified);
}

const Filters& BusMonitorModel::filters() const
{
    // The store keeps the list alive until it is replaced, which only this thread does.
    return *_store->filters();
}

void BusMonitorModel::setFilters(const Filters& filters)
{
    // Telegrams judged by the old list are handed to the store first, so that the re-apply covers
    // them; none is judged while the list changes.
    std::lock_guard<std::mutex> addLock(_addMutex);
    if (hasPendingTelegrams())
        onInsert();
    _store->setFilters(filters, true);
    reload();
}

void BusMonitorModel::reload()
{
    beginResetModel();
    const ModelResetGuard guard([this] { endResetModel(); });
    _rowCount = 0;
    _rowCount = std::max(0, _store->rowCount());
}

void BusMonitorModel::telegramProperties(int row, vormek::utility::PropertyCollection& out)
{
    _store->rowProperties(row, out);
}

QModelIndex BusMonitorModel::findFilterMatch(int row, SearchFilterMatch match, const std::string& expression)
{
    const int position = _store->findFilterMatch(row, match, expression);
    return position < 0 ? QModelIndex() : index(position, 0);
}

void BusMonitorModel::checkFilter(const AbstractFilter& filter)
{
    _store->checkFilter(filter);
}

}  // namespace qcl
