#include "vormek/access/busmonitor/SqliteRowStore.h"

#include "filter/FilterValue.h"
#include "vormek/access/busmonitor/StoreSchema.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QVariant>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.busmonitor.SqliteRowStore");
    return instance;
}

// The writer is woken once this many rows are pending.
constexpr std::size_t WakeThreshold = 100;
constexpr auto WriterWait = std::chrono::milliseconds(250);

const char* const InsertRow =
    "insert into telegram_log ( id, number, protocol, message_code, interface, service, source_address, "
    "destination_address, control, priority, routing_count, tpci, sequence_no, apci, al_data, additional_info, "
    "ll_ack, direction, start_item, number_of_items, telegram_string, timestamp, color, is_bold, is_italic, "
    "is_visible, is_filtered ) VALUES ( NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ? )";
const char* const InsertProperty = "insert into telegram_prop ( id, telegram_id, attr, val ) VALUES ( NULL, ?, ?, ? )";

void logError(const char* text, const QSqlQuery& query)
{
    logger().error(fmt::format(fmt::runtime(text), query.lastError().text().toStdString()));
}

void logError(const char* text, const QSqlDatabase& database)
{
    logger().error(fmt::format(fmt::runtime(text), database.lastError().text().toStdString()));
}

// Texts are stored as texts, an empty one too (a null QString would be stored as NULL).
QString storedText(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

void bindRow(QSqlQuery& query, const Row& row)
{
    query.addBindValue(static_cast<quint32>(row.number));
    for (const QString* text : {&row.protocol, &row.message_code, &row.interface, &row.service, &row.source_address,
                                &row.destination_address, &row.control, &row.priority, &row.routing_count, &row.tpci,
                                &row.sequence_no, &row.apci, &row.al_data, &row.additional_info, &row.ll_ack,
                                &row.direction, &row.start_item, &row.number_of_items, &row.telegram_string})
        query.addBindValue(storedText(*text));
    query.addBindValue(static_cast<qint64>(row.timestamp));
    query.addBindValue(storedText(row.color));
    query.addBindValue(row.is_bold);
    query.addBindValue(row.is_italic);
    query.addBindValue(row.is_visible);
    query.addBindValue(row.is_filtered);
}

}  // namespace

SqliteRowStore::SqliteRowStore() = default;

SqliteRowStore::~SqliteRowStore()
{
    // The owner closes the store first; a store dropped while open still ends its writer.
    stopWriter();
    database.reset();
}

// ---------------------------------------------------------------------------------------------
// Files and connections

QTemporaryFile* SqliteRowStore::makeTemporaryFile()
{
    auto* file = new QTemporaryFile(this);
    if (file->open())
        return file;
    delete file;
    return nullptr;
}

void SqliteRowStore::replaceTemporaryFile(QTemporaryFile* file)
{
    if (temporaryFile != file)
        delete temporaryFile;
    temporaryFile = file;
}

void SqliteRowStore::openDatabase()
{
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
        std::lock_guard<std::mutex> lock(storeMutex);
        saveFilters();
    }
    database.reset();
}

std::string SqliteRowStore::reopenFile(const std::string& path)
{
    openDatabase();
    {
        std::lock_guard<std::mutex> lock(storeMutex);
        computePositionMapping();
    }
    startWriter();
    return path;
}

std::string SqliteRowStore::resetTemporaryFile()
{
    closeFile(std::string());
    replaceTemporaryFile(makeTemporaryFile());
    openDatabase();
    {
        std::lock_guard<std::mutex> lock(storeMutex);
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

// ---------------------------------------------------------------------------------------------
// The writer

void SqliteRowStore::startWriter()
{
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    running = true;
    writer = std::make_shared<std::thread>(&SqliteRowStore::run, this, temporaryFile->fileName(), &ready);
    try {
        started.get();
    } catch (...) {
        stopWriter();
        database.reset();
        throw;
    }
}

void SqliteRowStore::stopWriter()
{
    if (!writer)
        return;
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        running = false;
    }
    writerWakeup.notify_one();
    writer->join();
    writer.reset();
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

void SqliteRowStore::run(QString path, std::promise<void>* ready)
{
    std::unique_ptr<StoreConnection> connection;
    try {
        connection = std::make_unique<StoreConnection>(path);
    } catch (...) {
        ready->set_exception(std::current_exception());
        return;
    }
    ready->set_value();

    auto flushSafely = [&] {
        try {
            flush(connection->database());
        } catch (const std::exception& e) {
            logger().error(fmt::format("Writing telegrams failed: {}", e.what()));
        } catch (...) {
            logger().error("Writing telegrams failed");
        }
    };
    while (running) {
        {
            std::unique_lock<std::mutex> lock(wakeMutex);
            writerWakeup.wait_for(lock, WriterWait, [this] { return wakeRequested || !running; });
            if (!wakeRequested)
                continue;
            wakeRequested = false;
        }
        flushSafely();
    }
    flushSafely();
}

void SqliteRowStore::flush(QSqlDatabase& connection)
{
    std::lock_guard<std::mutex> order(flushMutex);
    if (hasNoPendingRows())
        return;
    std::vector<RowPtr> rows;
    takePendingRows(rows);
    std::stable_sort(rows.begin(), rows.end(), [](const RowPtr& a, const RowPtr& b) { return a->number < b->number; });

    std::lock_guard<std::mutex> lock(storeMutex);
    bool keptNumbering = true;
    std::vector<unsigned int> visibleIds;
    const unsigned int lost = writeRows(connection, rows, keptNumbering, visibleIds);
    if (lost) {
        unstoredRows += lost;
        computePositionMapping();
    } else if (positionIsNumber && !keptNumbering) {
        positionIsNumber = false;
        rebuildVisibleRowIds();
    } else if (!positionIsNumber) {
        visibleRowIds.insert(visibleRowIds.end(), visibleIds.begin(), visibleIds.end());
    }
}

unsigned int SqliteRowStore::writeRows(QSqlDatabase& connection, const std::vector<RowPtr>& rows,
                                       bool& keptNumbering, std::vector<unsigned int>& visibleIds)
{
    const bool storeProperties = storePropertiesEnabled();
    QSqlQuery insertRow(connection);
    QSqlQuery insertProperty(connection);
    if (!insertRow.prepare(QString::fromLatin1(InsertRow)) || !insertProperty.prepare(QString::fromLatin1(InsertProperty)) ||
        !connection.transaction()) {
        logError("Write telegram rows failed: {}", connection);
        return static_cast<unsigned int>(rows.size());
    }
    unsigned int lost = 0;
    std::vector<std::string> keys;
    for (const RowPtr& row : rows) {
        if (!row->is_visible)
            keptNumbering = false;
        bindRow(insertRow, *row);
        if (!insertRow.exec()) {
            logError("Write telegram row failed: {}", insertRow);
            keptNumbering = false;
            ++lost;
            continue;
        }
        if (++writtenCount != row->number)
            keptNumbering = false;
        const qint64 id = insertRow.lastInsertId().toLongLong();
        if (row->is_visible)
            visibleIds.push_back(static_cast<unsigned int>(id));
        if (!storeProperties)
            continue;
        keys.clear();
        row->properties.getKeys(keys);
        for (const std::string& key : keys) {
            insertProperty.addBindValue(id);
            insertProperty.addBindValue(QString::fromStdString(key));
            insertProperty.addBindValue(storedText(QString::fromStdString(
                filterPropertyText(row->properties.getProperty(key, Poco::Dynamic::Var())))));
            if (!insertProperty.exec())
                logError("Write telegram prop row failed: {}", insertProperty);
        }
    }
    insertRow.finish();
    insertProperty.finish();
    if (!connection.commit()) {
        logError("Commit telegram rows failed: {}", connection);
        connection.rollback();
        keptNumbering = false;
        return static_cast<unsigned int>(rows.size());
    }
    return lost;
}

// ---------------------------------------------------------------------------------------------
// Position mapping

void SqliteRowStore::resetPositionMapping()
{
    std::lock_guard<std::mutex> lock(storeMutex);
    positionIsNumber = true;
    visibleRowIds.clear();
}

void SqliteRowStore::computePositionMapping()
{
    positionIsNumber = computePositionIsNumber();
    rebuildVisibleRowIds();
}

bool SqliteRowStore::computePositionIsNumber()
{
    QSqlQuery query(database->database());
    if (!query.exec(QStringLiteral("select count (*), max(number), (select count (*) from telegram_log where "
                                   "is_filtered = 1 and is_visible = 0) from telegram_log")) ||
        !query.next())
        return true;
    const qint64 count = query.value(0).toLongLong();
    const qint64 highest = query.value(1).toLongLong();
    return query.value(2).toLongLong() == 0 && count == highest;
}

void SqliteRowStore::rebuildVisibleRowIds()
{
    visibleRowIds.clear();
    if (positionIsNumber)
        return;
    QSqlQuery query(database->database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select rowid from telegram_log where not (is_filtered = 1 and is_visible = 0) "
                                   "order by rowid"))) {
        logError("Reading visible rows failed: {}", query);
        return;
    }
    while (query.next())
        visibleRowIds.push_back(static_cast<unsigned int>(query.value(0).toLongLong()));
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
    QSqlQuery query(database->database());
    query.prepare(QStringLiteral("select id from telegram_log where number = ?"));
    query.addBindValue(static_cast<qint64>(position) + 1);
    if (!query.exec() || !query.next())
        return false;
    id = query.value(0).toLongLong();
    return true;
}

}  // namespace qcl
