#include "vormek/access/busmonitor/SqliteRowStore.h"

#include "core/Progress.h"
#include "filter/FilterValue.h"
#include "vormek/access/busmonitor/StoreSchema.h"
#include "vormek/access/busmonitor/StoredRows.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QDir>
#include <QSqlError>
#include <QTemporaryFile>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.SqliteRowStore");
    return instance;
}

// The writer is woken once this many rows are pending.
constexpr std::size_t WakeThreshold = 100;
// A transaction of the writer ends after the row that took it past this time.
constexpr auto WritePart = std::chrono::milliseconds(20);
// While waiting for the writer, progress is reported this often.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

const char* const InsertRow =
    "insert into telegram_log ( id, number, protocol, message_code, interface, service, source_address, "
    "destination_address, control, priority, routing_count, tpci, sequence_no, apci, al_data, additional_info, "
    "ll_ack, direction, start_item, number_of_items, telegram_string, timestamp, color, is_bold, is_italic, "
    "is_visible, is_filtered ) VALUES ( NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ? )";
const char* const InsertProperty = "insert into telegram_prop ( id, telegram_id, attr, val ) VALUES ( NULL, ?, ?, ? )";

// One insert statement of the writer on SQLite's own interface: the row texts are bound as they
// are, without Qt's value conversions, and the statement is reset for the next row.
class InsertStatement {
public:
    InsertStatement(sqlite3* handle, const char* sql) : _handle(handle)
    {
        if (_handle && sqlite3_prepare_v2(_handle, sql, -1, &_statement, nullptr) != SQLITE_OK)
            _statement = nullptr;
        if (_statement)
            _texts.resize(static_cast<std::size_t>(sqlite3_bind_parameter_count(_statement)));
    }
    InsertStatement(const InsertStatement&) = delete;
    InsertStatement& operator=(const InsertStatement&) = delete;
    ~InsertStatement() { sqlite3_finalize(_statement); }

    bool prepared() const { return _statement != nullptr; }
    // Finished before the transaction ends, so that the commit finds no statement running.
    void finish()
    {
        sqlite3_finalize(_statement);
        _statement = nullptr;
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(_statement, index, value); }
    void bind(int index, const std::string& text)
    {
        sqlite3_bind_text(_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    // The text in UTF-8, the file's encoding, so that SQLite need not convert it; a null text is
    // stored as an empty one, never as NULL. The bytes stay in a buffer of the parameter's own
    // until the next bind of it.
    void bind(int index, const QString& text)
    {
        std::string& bytes = _texts[static_cast<std::size_t>(index - 1)];
        toUtf8(text, bytes);
        bind(index, bytes);
    }
    // Runs the statement with the values bound; false when it failed.
    bool execute()
    {
        const bool done = sqlite3_step(_statement) == SQLITE_DONE;
        sqlite3_reset(_statement);
        return done;
    }
    qint64 insertedRowId() const { return sqlite3_last_insert_rowid(_handle); }
    std::string error() const { return _handle ? sqlite3_errmsg(_handle) : "no connection"; }

private:
    // Texts of the table are short and almost always ASCII, which is copied as it is.
    static void toUtf8(const QString& text, std::string& bytes)
    {
        bytes.clear();
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                const QByteArray encoded = text.toUtf8();
                bytes.assign(encoded.constData(), static_cast<std::size_t>(encoded.size()));
                return;
            }
            bytes.push_back(static_cast<char>(c.unicode()));
        }
    }

    sqlite3* _handle;
    sqlite3_stmt* _statement = nullptr;
    std::vector<std::string> _texts;
};

void bindRow(InsertStatement& insert, const Row& row)
{
    int index = 1;
    insert.bind(index++, static_cast<qint64>(static_cast<quint32>(row.number)));
    for (const QString* text : {&row.protocol, &row.message_code, &row.interface, &row.service, &row.source_address,
                                &row.destination_address, &row.control, &row.priority, &row.routing_count, &row.tpci,
                                &row.sequence_no, &row.apci, &row.al_data, &row.additional_info, &row.ll_ack,
                                &row.direction, &row.start_item, &row.number_of_items, &row.telegram_string})
        insert.bind(index++, *text);
    insert.bind(index++, static_cast<qint64>(row.timestamp));
    insert.bind(index++, row.color);
    for (const bool flag : {row.is_bold, row.is_italic, row.is_visible, row.is_filtered})
        insert.bind(index++, static_cast<qint64>(flag ? 1 : 0));
}

void logError(const char* text, const QSqlDatabase& database)
{
    logger().error(fmt::format(fmt::runtime(text), database.lastError().text().toStdString()));
}

}  // namespace

SqliteRowStore::SqliteRowStore() = default;

SqliteRowStore::~SqliteRowStore()
{
    // The owner closes the store first; a store dropped while open still has its writer finish.
    stopWriter();
    if (writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
            writerEnds = true;
        }
        writerWakeup.notify_one();
        writer.join();
    }
    database.reset();
}

// ---------------------------------------------------------------------------------------------
// Files and connections

QTemporaryFile* SqliteRowStore::makeTemporaryFile()
{
    // Qt names a temporary folder that does not exist with an empty text, which would put the file
    // into the root folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        throw Poco::Exception("Unable to create a temporary store file: the temporary folder does not exist", 0);
    auto file = std::make_unique<QTemporaryFile>(this);
    if (!file->open())
        throw Poco::Exception(fmt::format("Unable to create a temporary store file in {}: {}",
                                          QDir::toNativeSeparators(folder).toStdString(),
                                          file->errorString().toStdString()),
                              0);
    return file.release();
}

void SqliteRowStore::replaceTemporaryFile(QTemporaryFile* file)
{
    if (temporaryFile != file)
        delete temporaryFile;
    temporaryFile = file;
}

void SqliteRowStore::openDatabase()
{
    propertyIndex.reset();
    database = std::make_unique<StoreConnection>(temporaryFile ? temporaryFile->fileName() : QString());
}

std::string SqliteRowStore::createTemporary()
{
    replaceTemporaryFile(makeTemporaryFile());
    openDatabase();
    createTables(database->database());
    writtenCount = 0;
    resetPositionMapping();
    startWriter();
    return temporaryFile->fileName().toStdString();
}

void SqliteRowStore::closeFile(const std::string&)
{
    stopWriter();
    if (!database)
        return;
    {
        const std::unique_lock<std::mutex> lock = lockStore();
        saveFilters();
    }
    database.reset();
}

std::string SqliteRowStore::reopenFile(const std::string& path)
{
    openDatabase();
    {
        const std::unique_lock<std::mutex> lock = lockStore();
        computePositionMapping(*database);
    }
    writtenCount = lastStoredNumber();
    startWriter();
    return path;
}

std::string SqliteRowStore::resetTemporaryFile()
{
    // The new file first: when none can be made, the recording goes on in the current one.
    QTemporaryFile* file = makeTemporaryFile();
    closeFile(std::string());
    replaceTemporaryFile(file);
    openDatabase();
    {
        const std::unique_lock<std::mutex> lock = lockStore();
        createTables(database->database());
        saveFilters();
    }
    writtenCount = 0;
    resetPositionMapping();
    startWriter();
    return temporaryFile->fileName().toStdString();
}

unsigned int SqliteRowStore::takeUnstoredRowCount()
{
    return unstoredRows.exchange(0);
}

bool SqliteRowStore::writerRunning() const
{
    return running;
}

std::unique_lock<std::mutex> SqliteRowStore::lockStore()
{
    ++waitingForStore;
    std::unique_lock<std::mutex> lock(storeMutex);
    --waitingForStore;
    return lock;
}

// ---------------------------------------------------------------------------------------------
// The writer

void SqliteRowStore::startWriter()
{
    try {
        if (!writer.joinable())
            writer = std::thread(&SqliteRowStore::run, this);
        if (const std::exception_ptr error = moveWriter(temporaryFile->fileName()))
            std::rethrow_exception(error);
    } catch (...) {
        database.reset();
        throw;
    }
    running = true;
}

void SqliteRowStore::stopWriter()
{
    if (!running)
        return;
    running = false;
    moveWriter(QString());
}

std::exception_ptr SqliteRowStore::moveWriter(const QString& path)
{
    std::unique_lock<std::mutex> lock(wakeMutex);
    writerFile = path;
    const unsigned long change = ++fileChanges;
    writerWakeup.notify_one();
    // The writer may first store a long queue: the caller's busy indication goes on meanwhile.
    while (!fileChanged.wait_for(lock, ProgressInterval, [&] { return fileChangesDone == change; })) {
        lock.unlock();
        reportProgress(0, 0);
        lock.lock();
    }
    return fileChangeError;
}

void SqliteRowStore::notifyWriter()
{
    if (pendingRowCount() < WakeThreshold)
        return;
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        wakeRequested = true;
    }
    writerWakeup.notify_one();
}

void SqliteRowStore::run()
{
    std::unique_ptr<StoreConnection> connection;
    auto flushSafely = [&] {
        try {
            flush(*connection);
        } catch (const std::exception& e) {
            logger().error(fmt::format("Writing telegrams failed: {}", e.what()));
        } catch (...) {
            logger().error("Writing telegrams failed");
        }
    };
    std::unique_lock<std::mutex> lock(wakeMutex);
    while (!writerEnds) {
        writerWakeup.wait(lock, [this] { return wakeRequested || fileChangesDone != fileChanges || writerEnds; });
        if (fileChangesDone != fileChanges) {
            const unsigned long change = fileChanges;
            const QString path = writerFile;
            lock.unlock();
            // What is queued goes into the file it was recorded in before that file is closed.
            if (connection) {
                flushSafely();
                connection.reset();
            }
            std::exception_ptr error;
            try {
                if (!path.isEmpty())
                    connection = std::make_unique<StoreConnection>(path, StoreConnection::Use::Appending);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            fileChangeError = error;
            fileChangesDone = change;
            fileChanged.notify_all();
        } else if (wakeRequested) {
            wakeRequested = false;
            if (connection) {
                lock.unlock();
                flushSafely();
                lock.lock();
            }
        }
    }
}

void SqliteRowStore::flush(StoreConnection& connection)
{
    std::lock_guard<std::mutex> order(flushMutex);
    if (hasNoPendingRows())
        return;
    std::vector<RowPtr> rows;
    const DroppedRows dropped = takePendingRows(rows);
    std::stable_sort(rows.begin(), rows.end(), [](const RowPtr& a, const RowPtr& b) { return a->number < b->number; });

    // A long batch goes in parts of its own transactions, each of them at most about WritePart long,
    // with storeMutex released in between and left to a thread waiting for it: the GUI thread's reads
    // wait for one part at most.
    for (std::size_t first = 0; first < rows.size();) {
        while (first != 0 && waitingForStore > 0)
            std::this_thread::yield();
        std::lock_guard<std::mutex> lock(storeMutex);
        bool keptNumbering = true;
        std::vector<unsigned int> visibleIds;
        std::size_t end = first;
        unsigned int lost = 0;
        try {
            lost = writeRows(connection, rows, first, end, keptNumbering, visibleIds);
        } catch (const std::exception& e) {
            // The part is rolled back and the rest of the batch counts as lost; the mapping is read
            // anew below.
            connection.database().rollback();
            logger().error(fmt::format("Writing telegrams failed: {}", e.what()));
            lost = static_cast<unsigned int>(rows.size() - first);
            end = rows.size();
        }
        first = end;
        if (lost) {
            unstoredRows += lost;
            computePositionMapping(connection);
        } else if (positionIsNumber && !keptNumbering) {
            positionIsNumber = false;
            rebuildVisibleRowIds(connection);
        } else if (!positionIsNumber) {
            visibleRowIds.insert(visibleRowIds.end(), visibleIds.begin(), visibleIds.end());
        }
    }
    releaseDroppedRows(dropped);
}

unsigned int SqliteRowStore::writeRows(StoreConnection& connection, const std::vector<RowPtr>& rows,
                                       std::size_t first, std::size_t& end, bool& keptNumbering,
                                       std::vector<unsigned int>& visibleIds)
{
    const auto deadline = std::chrono::steady_clock::now() + WritePart;
    end = rows.size();
    const bool storeProperties = storePropertiesEnabled();
    QSqlDatabase& db = connection.database();
    InsertStatement insertRow(connection.handle(), InsertRow);
    InsertStatement insertProperty(connection.handle(), InsertProperty);
    if (!insertRow.prepared() || !insertProperty.prepared()) {
        logger().error(fmt::format("Write telegram rows failed: {}", insertRow.error()));
        return static_cast<unsigned int>(rows.size() - first);
    }
    if (!db.transaction()) {
        logError("Write telegram rows failed: {}", db);
        return static_cast<unsigned int>(rows.size() - first);
    }
    unsigned int lost = 0;
    std::vector<std::string> keys;
    for (std::size_t index = first; index < end; ++index) {
        const RowPtr& row = rows[index];
        if (index > first && std::chrono::steady_clock::now() >= deadline) {
            end = index;
            break;
        }
        if (!row->is_visible)
            keptNumbering = false;
        bindRow(insertRow, *row);
        if (!insertRow.execute()) {
            logger().error(fmt::format("Write telegram row failed: {}", insertRow.error()));
            keptNumbering = false;
            ++lost;
            continue;
        }
        if (++writtenCount != row->number)
            keptNumbering = false;
        const qint64 id = insertRow.insertedRowId();
        if (row->is_visible)
            visibleIds.push_back(static_cast<unsigned int>(id));
        if (!storeProperties)
            continue;
        keys.clear();
        row->properties.getKeys(keys);
        for (const std::string& key : keys) {
            insertProperty.bind(1, id);
            insertProperty.bind(2, key);
            const std::string value = filterPropertyText(row->properties.getProperty(key, Poco::Dynamic::Var()));
            insertProperty.bind(3, value);
            if (!insertProperty.execute())
                logger().error(fmt::format("Write telegram prop row failed: {}", insertProperty.error()));
        }
    }
    insertRow.finish();
    insertProperty.finish();
    if (!db.commit()) {
        logError("Commit telegram rows failed: {}", db);
        db.rollback();
        keptNumbering = false;
        return static_cast<unsigned int>(end - first);
    }
    return lost;
}

// ---------------------------------------------------------------------------------------------
// Position mapping

void SqliteRowStore::resetPositionMapping()
{
    const std::unique_lock<std::mutex> lock = lockStore();
    positionIsNumber = true;
    visibleRowIds.clear();
}

void SqliteRowStore::computePositionMapping(StoreConnection& connection)
{
    positionIsNumber = computePositionIsNumber(connection);
    rebuildVisibleRowIds(connection);
}

bool SqliteRowStore::computePositionIsNumber(StoreConnection& connection)
{
    // A hidden row ends the numbering at once; only a recording without one needs counting.
    qint64 hidden = 0;
    qint64 count = 0;
    qint64 highest = 0;
    if (readFirstRow(connection,
                     "select exists (select 1 from telegram_log where is_filtered = 1 and is_visible = 0), count (*), "
                     "max(number) from telegram_log",
                     {}, {&hidden, &count, &highest}) != FirstRow::Read)
        return true;
    return hidden == 0 && count == highest;
}

void SqliteRowStore::rebuildVisibleRowIds(StoreConnection& connection)
{
    visibleRowIds.clear();
    if (positionIsNumber)
        return;
    // A long recording has a million rows or more: they are read through SQLite's own interface.
    sqlite3* handle = connection.handle();
    sqlite3_stmt* statement = nullptr;
    if (!handle || sqlite3_prepare_v2(handle, "select rowid from telegram_log where not (is_filtered = 1 and "
                                              "is_visible = 0) order by rowid", -1, &statement, nullptr) != SQLITE_OK) {
        logger().error(fmt::format("Reading visible rows failed: {}", handle ? sqlite3_errmsg(handle) : "no connection"));
        return;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        visibleRowIds.push_back(static_cast<unsigned int>(sqlite3_column_int64(statement, 0)));
    if (step != SQLITE_DONE)
        logger().error(fmt::format("Reading visible rows failed: {}", sqlite3_errmsg(handle)));
    sqlite3_finalize(statement);
}

bool SqliteRowStore::rowIdAt(int position, qint64& id)
{
    if (position < 0 || !database)
        return false;
    if (!positionIsNumber) {
        if (static_cast<std::size_t>(position) >= visibleRowIds.size())
            return false;
        id = visibleRowIds[static_cast<std::size_t>(position)];
        return true;
    }
    return readFirstRow(*database, "select id from telegram_log where number = ?", {static_cast<qint64>(position) + 1},
                        {&id}) == FirstRow::Read;
}

}  // namespace qcl
