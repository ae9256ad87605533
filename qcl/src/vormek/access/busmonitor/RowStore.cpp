#include "vormek/access/busmonitor/RowStore.h"

#include "filter/Filter.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.RowStore");
    return instance;
}

// Stored rows are read back in aligned blocks of this many positions.
constexpr int ReadBlock = 32;
// The row cache is emptied when it holds more rows than this.
constexpr std::size_t CacheLimit = 1000;

// The actions that the re-apply and new telegrams treat alike.
bool isKnownAction(std::int32_t action)
{
    return action == FilterActionDrop || action == FilterActionHide || action == FilterActionTag;
}

}  // namespace

RowStore::RowStore() : _window(std::make_shared<RowBlock>()), _filters(std::make_shared<const Filters>()) {}

RowStore::~RowStore() = default;

void RowStore::create()
{
    close();
    _path = createTemporary();
    _open = true;
}

void RowStore::close()
{
    if (!_open)
        return;
    closeFile(_path);
    std::lock_guard<std::mutex> lock(_storeMutex);
    forgetPositions();
    _open = false;
}

int RowStore::open(const std::string& path)
{
    // Checked before the recording under way is closed: a file that is refused never touches it.
    checkFile(path);
    recordIn([&] { return openFile(path); });
    return storedRowCount();
}

unsigned int RowStore::saveAs(const std::string& path)
{
    try {
        checkFilterList(*filters());
    } catch (const Poco::Exception& e) {
        throw Poco::Exception(fmt::format("Unable to save the recording to {}: {}", path, e.message()), 0);
    }
    // The store file just closed holds the same bytes as the file written: recording goes on in it.
    recordIn([&] { return reopenFile(copyTo(_path, path)); });
    return takeUnstoredRowCount();
}

void RowStore::recordIn(const std::function<std::string()>& openNext)
{
    const bool wasOpen = _open;
    close();
    try {
        _path = openNext();
    } catch (...) {
        if (wasOpen)
            resume();
        throw;
    }
    markOpen();
}

void RowStore::clear()
{
    // The queued rows are taken away first, so that the writer's last round in the old file skips
    // them. When no new file can be started, they go back and the recording stays as it was.
    std::vector<RowPtr> dropped;
    {
        std::lock_guard<std::mutex> lock(_storeMutex);
        dropped.swap(_writeQueue);
    }
    try {
        _path = resetTemporaryFile();
    } catch (...) {
        std::lock_guard<std::mutex> lock(_storeMutex);
        dropped.insert(dropped.end(), _writeQueue.begin(), _writeQueue.end());
        _writeQueue.swap(dropped);
        // The old file closed before the new one failed: no file and no writer, so the store is
        // closed and the intake does not wait for room.
        if (!writerRunning())
            _open = false;
        throw;
    }
    std::lock_guard<std::mutex> lock(_storeMutex);
    forgetPositions();
}

void RowStore::addRow(RowPtr row)
{
    addRows({std::move(row)});
}

void RowStore::addRows(std::vector<RowPtr> rows)
{
    {
        std::lock_guard<std::mutex> lock(_storeMutex);
        for (const RowPtr& row : rows)
            if (row->is_visible)
                _window->add(row, _droppedRows);
        _writeQueue.insert(_writeQueue.end(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
    }
    notifyWriter();
}

RowPtr RowStore::row(int position)
{
    {
        std::lock_guard<std::mutex> lock(_storeMutex);
        if (RowPtr held = _window->at(position))
            return held;
        if (RowPtr held = droppedRow(position))
            return held;
    }
    const auto cached = _rowCache.find(position);
    if (cached != _rowCache.end())
        return cached->second;
    if (position < 0)
        return nullptr;
    if (_rowCache.size() > CacheLimit)
        _rowCache.clear();
    // A position the file does not have yet is not cached, so that it is read once it is written.
    const int first = position - position % ReadBlock;
    const std::vector<RowPtr> block = readRows(first, ReadBlock);
    for (std::size_t i = 0; i < block.size(); ++i)
        if (block[i])
            _rowCache[first + static_cast<int>(i)] = block[i];
    const auto read = _rowCache.find(position);
    return read == _rowCache.end() ? nullptr : read->second;
}

void RowStore::rowProperties(int position, vormek::utility::PropertyCollection& out)
{
    RowPtr held;
    {
        std::lock_guard<std::mutex> lock(_storeMutex);
        held = _window->at(position);
        if (!held)
            held = droppedRow(position);
    }
    if (held && held->packet)
        out = held->packet->toPropertyCollection();
    else
        readRowProperties(position, out);
}

int RowStore::rowCount()
{
    return _open ? visibleRowCount() : 0;
}

int RowStore::lastNumber()
{
    return _open ? lastStoredNumber() : 0;
}

bool RowStore::isOpen() const
{
    return _open;
}

const std::string& RowStore::path() const
{
    return _path;
}

std::shared_ptr<const Filters> RowStore::filters() const
{
    std::lock_guard<std::mutex> lock(_filtersMutex);
    return _filters;
}

void RowStore::setFilters(const Filters& filters, bool apply)
{
    auto snapshot = std::make_shared<const Filters>(filters);
    {
        std::lock_guard<std::mutex> lock(_filtersMutex);
        _filters = std::move(snapshot);
    }
    if (!apply)
        return;
    {
        std::lock_guard<std::mutex> lock(_storeMutex);
        forgetPositions();
    }
    clearFilterState();
    std::lock_guard<std::mutex> lock(_storeMutex);
    _window->setOffset(_open ? visibleRowCount() : 0);
}

void RowStore::checkFilterList(const Filters& filters)
{
    for (const FilterPtr& filter : filters) {
        const FilterSettings& settings = filter->settings();
        if (!isKnownAction(settings.action))
            throw Poco::Exception(
                fmt::format("its filter \"{}\" has an action this program does not know", settings.name), 0);
        try {
            checkFilter(*filter);
        } catch (const Poco::Exception& e) {
            throw Poco::Exception(fmt::format("its filter \"{}\" cannot be applied: {}", settings.name, e.message()),
                                  0);
        }
    }
}

void RowStore::enableStoreProperties(bool enable)
{
    _storeProperties = enable;
}

bool RowStore::storePropertiesEnabled() const
{
    return _storeProperties;
}

RowStore::DroppedRows RowStore::takePendingRows(std::vector<RowPtr>& rows)
{
    std::lock_guard<std::mutex> lock(_storeMutex);
    rows.swap(_writeQueue);
    return {_droppedRows.size(), _positionsGeneration};
}

void RowStore::releaseDroppedRows(const DroppedRows& written)
{
    std::vector<RowPtr> released;
    {
        std::lock_guard<std::mutex> lock(_storeMutex);
        if (written.generation != _positionsGeneration)
            return;
        const auto end =
            _droppedRows.begin() + static_cast<std::ptrdiff_t>(std::min(written.count, _droppedRows.size()));
        released.assign(std::make_move_iterator(_droppedRows.begin()), std::make_move_iterator(end));
        _droppedRows.erase(_droppedRows.begin(), end);
    }
}

std::size_t RowStore::pendingRowCount() const
{
    std::lock_guard<std::mutex> lock(_storeMutex);
    return _writeQueue.size();
}

bool RowStore::hasNoPendingRows() const
{
    std::lock_guard<std::mutex> lock(_storeMutex);
    return _writeQueue.empty();
}

void RowStore::forgetPositions()
{
    _window->clear();
    _droppedRows.clear();
    ++_positionsGeneration;
    _rowCache.clear();
}

RowPtr RowStore::droppedRow(int position) const
{
    const int first = _window->offset() - static_cast<int>(_droppedRows.size());
    if (position < first || position >= _window->offset())
        return nullptr;
    return _droppedRows[static_cast<std::size_t>(position - first)];
}

void RowStore::markOpen()
{
    _open = true;
    const int visible = visibleRowCount();
    std::lock_guard<std::mutex> lock(_storeMutex);
    _window->setOffset(visible);
}

void RowStore::resume()
{
    try {
        _path = reopenFile(_path);
        markOpen();
    } catch (const Poco::Exception& e) {
        logger().error(fmt::format("Unable to record on in {}: {}", _path, e.displayText()));
    } catch (const std::exception& e) {
        logger().error(fmt::format("Unable to record on in {}: {}", _path, e.what()));
    }
}

}  // namespace qcl
