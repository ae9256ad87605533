// SqliteRowStore: the bus monitor's row store on an SQLite database in a private temporary file.
//
// A writer thread moves the rows queued by RowStore::addRow into the database in batches when 100 or
// more are pending, when the filters are re-applied, before a search and when the store closes; a
// long batch goes in parts of about 20 ms, each in one transaction. The database (tables in
// StoreSchema.h) is also the telegram-list file: Save copies it (StoreFileCopy.h) and records on in
// it, open works on a checked copy of a file; either refuses a filter list that the file could not be
// opened with (checkFilterList). Both report their progress (core/Progress.h), as do the statements
// of the GUI thread's connection (StoreConnection.h). A
// recording holds what went over the bus, keys included: the temporary files and the saved lists
// are readable and writable by their owner only (0600), whatever the umask. Filters are re-applied
// and searched in SQL (FilterSql.h), on an index of the properties that the GUI thread's connection
// keeps outside the file (PropertyIndex.h); checkFilter prepares the same statements beforehand,
// as SQLite's own statements with positional placeholders, as they run.
//
// Table positions map to stored rows in one of two modes: while every stored row is visible and the
// rows are numbered 1, 2, 3 ... in writing order, position p is the row numbered p + 1; otherwise a
// list holds the rowids of the visible rows in ascending order.
//
// Threads: the GUI thread calls the public operations and has a connection of its own. The writer
// thread lives as long as the store and goes from store file to store file as they are opened and
// closed: it makes its own connection to each and runs every statement of its batches, the position
// mapping's included, on it; a file is closed after the writer wrote what is queued. storeMutex
// serialises every statement and the position mapping; the GUI thread takes it through lockStore,
// and the writer lets such a waiting caller go first between two parts of a batch. flushMutex keeps
// batches in number order. Lock order: flushMutex, the row store's mutex (only while taking the
// queue), storeMutex. The wake-up mutex is taken alone. Logs name no telegram value or byte.
#pragma once

#include "vormek/access/busmonitor/PropertyIndex.h"
#include "vormek/access/busmonitor/RowStore.h"
#include "vormek/access/busmonitor/StoreConnection.h"

#include <QObject>
#include <QSqlDatabase>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class QTemporaryFile;

namespace qcl {

class SqliteRowStore : public QObject, public RowStore {
public:
    using Ptr = std::shared_ptr<SqliteRowStore>;

    SqliteRowStore();
    ~SqliteRowStore() override;

    int findFilterMatch(int row, int match, const std::string& expression) override;
    // Prepares the very statements that the re-apply and the searches would run with the filter on
    // a scratch database in memory, for either table they may read: what SQLite refuses (an
    // expression too deep, too many values) is the reason.
    void checkFilter(const AbstractFilter& filter) override;
    std::string createTemporary() override;
    void checkFile(const std::string& path) override;
    std::string openFile(const std::string& path) override;
    std::string copyTo(const std::string& from, const std::string& to) override;
    std::string reopenFile(const std::string& path) override;
    void closeFile(const std::string& path) override;
    int storedRowCount() override;
    int visibleRowCount() override;
    int lastStoredNumber() override;
    void propertyKeys(std::vector<std::string>& keys) override;
    std::string resetTemporaryFile() override;
    void notifyWriter() override;
    RowPtr readRow(int position) override;
    std::vector<RowPtr> readRows(int first, int count) override;
    void readRowProperties(int position, vormek::utility::PropertyCollection& out) override;
    void clearFilterState() override;
    unsigned int takeUnstoredRowCount() override;
    bool writerRunning() const override;

protected:
    // readRowProperties with storeMutex held.
    virtual void fillRowProperties(int position, vormek::utility::PropertyCollection& out);

private:
    // A new private temporary file, opened, child of this object. Throws Poco::Exception "Unable to
    // create a temporary store file..." with the reason when the temporary folder takes none.
    QTemporaryFile* makeTemporaryFile();
    // Installs the file as the store file, deleting the previous one with its file.
    void replaceTemporaryFile(QTemporaryFile* file);
    // The GUI connection on the store file; throws "Unable to open database: ...".
    void openDatabase();
    // Points the writer at the store file, starting its thread the first time; throws when the
    // writer cannot open the file.
    void startWriter();
    // Has the writer write what is queued and close its file.
    void stopWriter();
    // The writer's change to the file (none for an empty path) once done, and its error, if any.
    std::exception_ptr moveWriter(const QString& path);
    void run();
    // Writes the pending rows on the calling thread's connection.
    void flush(StoreConnection& connection);
    // Writes the rows from first on in one transaction until it has taken WritePart; end is the row
    // after the last one handled. Returns the rows that could not be stored.
    unsigned int writeRows(StoreConnection& connection, const std::vector<RowPtr>& rows, std::size_t first,
                           std::size_t& end, bool& keptNumbering, std::vector<unsigned int>& visibleIds);
    // The new file's mapping: by number, no list.
    void resetPositionMapping();
    // Recomputes the mode and the list from the database through the calling thread's connection;
    // storeMutex held.
    void computePositionMapping(StoreConnection& connection);
    bool computePositionIsNumber(StoreConnection& connection);
    void rebuildVisibleRowIds(StoreConnection& connection);
    // storeMutex for the statements of a caller other than the writer's batches, which let it go
    // first between two parts.
    std::unique_lock<std::mutex> lockStore();
    // The property index brought up to date for the keys, or telegram_prop when it could not be;
    // storeMutex held.
    QString propertyTable(const std::set<std::string>& keys);
    // The rowid of the stored row at a table position; storeMutex held.
    bool rowIdAt(int position, qint64& id);
    void saveFilters();

    // A private copy of a telegram-list file that checkFile found sound, with the GUI connection that
    // checked it and the filter list it holds, until openFile records on in it.
    struct CheckedCopy {
        std::string path;
        std::unique_ptr<QTemporaryFile> file;
        std::unique_ptr<StoreConnection> connection;  // closed before its file goes
        Filters filters;
    };

    std::unique_ptr<CheckedCopy> checkedCopy;
    // The scratch database of checkFilter, made on first use.
    std::unique_ptr<StoreConnection> checkDatabase;
    std::unique_ptr<StoreConnection> database;
    PropertyIndex propertyIndex;  // in database, for the filters
    std::mutex storeMutex;
    std::atomic<int> waitingForStore{0};
    std::mutex flushMutex;
    std::mutex wakeMutex;
    std::condition_variable writerWakeup;
    bool wakeRequested = false;
    // Under wakeMutex: the file the writer is to write in (none when empty), the changes of it asked
    // for and those done with the last one's error, and whether the thread is to end.
    QString writerFile;
    unsigned long fileChanges = 0;
    unsigned long fileChangesDone = 0;
    std::exception_ptr fileChangeError;
    std::condition_variable fileChanged;
    bool writerEnds = false;
    std::thread writer;
    std::atomic<bool> running{false};  // a file open for the writer
    bool positionIsNumber = true;
    QTemporaryFile* temporaryFile = nullptr;
    std::vector<unsigned int> visibleRowIds;
    std::int32_t writtenCount = 0;
    std::atomic<unsigned int> unstoredRows{0};
};

}  // namespace qcl
