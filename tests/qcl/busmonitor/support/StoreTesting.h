// Test tools for the bus-monitor store: rows with a few known properties, and a connection of the
// test's own to a store or telegram-list file to look at what was really written.
#pragma once

#include "vormek/access/busmonitor/Row.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QVariant>

#include <string>
#include <vector>

namespace talvo::test {

// Row number n, visible unless told otherwise, with the properties "n" (the number, int),
// "parity" (n % 2, unsigned char) and "name" ("row<n>").
qcl::RowPtr numberedRow(int number, bool visible = true);

// Hands rows first..last to the store (addRow).
void addRows(qcl::RowStore& store, int first, int last);

// A store created on a new temporary file, closed at the end of the test.
struct OpenStore {
    OpenStore();
    ~OpenStore();
    std::shared_ptr<qcl::SqliteRowStore> store;
};

class StoreFile
{
public:
    explicit StoreFile(const std::string& path);
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;
    ~StoreFile();

    // Every result row of the statement, each as its column values.
    std::vector<std::vector<QVariant>> rows(const QString& sql);
    // The first column of the first result row as an integer.
    long long number(const QString& sql);
    bool exec(const QString& sql);

private:
    QString _name;
    QSqlDatabase _database;
};

// Points the process's temporary folder (TMPDIR) elsewhere until destroyed: by default at a folder
// that does not exist, so that no temporary file can be made.
class TemporaryFolderOverride
{
public:
    explicit TemporaryFolderOverride(const QByteArray& folder = "/nonexistent/talvo-temporary-folder");
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;
    ~TemporaryFolderOverride();

private:
    bool _wasSet;
    QByteArray _previous;
};

// A filter parsed from the expression with the action, colour and font style given.
qcl::FilterPtr filterOf(const std::string& expression, int action, const std::string& color = "", int fontStyle = 0);

}  // namespace talvo::test

namespace talvo::test {

// Waits until the store holds at least count rows; false once ProbePatience has run out.
bool waitForStoredRows(qcl::RowStore& store, int count);

}  // namespace talvo::test
