/*
 * Builds rows and stores for the bus monitor's store tests, and gives a test its own connection to
 * a written file. numberedRow derives every field from the number, so a test can recompute what it
 * expects. OpenStore pairs create with close. StoreFile registers a QSQLITE connection under a
 * unique name and removes it on destruction. TemporaryFolderOverride restores TMPDIR as it found
 * it, and waitForStoredRows polls the store until the count is reached or ProbePatience runs out.
 */
#include "StoreTesting.h"

#include "filter/FilterExpression.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <stdexcept>

namespace talvo::test {

qcl::RowPtr numberedRow(int number, bool visible)
{
    auto row = std::make_shared<qcl::Row>();
    row->number = number;
    row->is_visible = visible;
    // is_filtered is always the opposite of is_visible here, so a hidden row is also a filtered
    // one.
    row->is_filtered = !visible;
    row->protocol = QStringLiteral("knx");
    row->telegram_string = QStringLiteral("row %1").arg(number);
    // Timestamps grow by 1000 per row number, so row 3 gets 3000.
    row->timestamp = 1000LL * number;
    row->properties.setProperty("n", number);
    // Parity is stored as unsigned char, so row 7 carries 1 and row 8 carries 0.
    row->properties.setProperty("parity", static_cast<unsigned char>(number % 2));
    row->properties.setProperty("name", "row" + std::to_string(number));
    return row;
}

void addRows(qcl::RowStore& store, int first, int last)
{
    // Both ends are included, so addRows(store, 1, 3) adds three rows, and a first greater than
    // last adds none.
    for (int number = first; number <= last; ++number)
        store.addRow(numberedRow(number));
}

OpenStore::OpenStore() : store(std::make_shared<qcl::SqliteRowStore>())
{
    store->create();
}

OpenStore::~OpenStore()
{
    store->close();
}

TemporaryFolderOverride::TemporaryFolderOverride(const QByteArray& folder)
    : _wasSet(qEnvironmentVariableIsSet("TMPDIR")), _previous(qgetenv("TMPDIR"))
{
    qputenv("TMPDIR", folder);
}

TemporaryFolderOverride::~TemporaryFolderOverride()
{
    // A variable that was unset before is removed again, not left behind empty.
    if (_wasSet)
        qputenv("TMPDIR", _previous);
    else
        qunsetenv("TMPDIR");
}

StoreFile::StoreFile(const std::string& path)
{
    // The serial gives each connection its own name, so two StoreFile objects alive at once never
    // share or replace one connection.
    static std::atomic<int> serial{0};
    _name = QStringLiteral("test.StoreFile.%1").arg(++serial);
    _database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
    _database.setDatabaseName(QString::fromStdString(path));
    if (!_database.open())
        throw std::runtime_error("cannot open " + path);
}

StoreFile::~StoreFile()
{
    // The handle is emptied before removeDatabase, because Qt warns of a connection still in use
    // while a QSqlDatabase still refers to it.
    _database.close();
    _database = QSqlDatabase();
    QSqlDatabase::removeDatabase(_name);
}

std::vector<std::vector<QVariant>> StoreFile::rows(const QString& sql)
{
    std::vector<std::vector<QVariant>> result;
    QSqlQuery query(_database);
    if (!query.exec(sql))
        throw std::runtime_error("query failed: " + sql.toStdString());
    while (query.next()) {
        std::vector<QVariant> values;
        for (int i = 0; i < query.record().count(); ++i)
            values.push_back(query.value(i));
        result.push_back(values);
    }
    return result;
}

long long StoreFile::number(const QString& sql)
{
    const auto result = rows(sql);
    // -1 stands for a statement that returned no row.
    return result.empty() ? -1 : result.front().front().toLongLong();
}

bool StoreFile::exec(const QString& sql)
{
    // A failed statement shows only as false here, whereas rows throws.
    QSqlQuery query(_database);
    return query.exec(sql);
}

qcl::FilterPtr filterOf(const std::string& expression, int action, const std::string& color, int fontStyle)
{
    qcl::FilterPtr filter = qcl::parseFilterExpression(expression);
    filter->settings().action = action;
    filter->settings().color = color;
    filter->settings().font_style = fontStyle;
    return filter;
}

}  // namespace talvo::test

#include "support/ProbePatience.h"

#include <thread>

namespace talvo::test {

bool waitForStoredRows(qcl::RowStore& store, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + ProbePatience;
    // The store is polled every 5 ms, and a count that is already reached returns true without
    // waiting.
    while (store.storedRowCount() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace talvo::test
