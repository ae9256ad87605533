// Telegram-list files from outside, opened by the bus monitor's store: whatever the bytes, opening
// either refuses the file with the store's exception or gives a recording whose filters, counts,
// rows and properties can all be read, each row's column texts and field tree made (the tree may
// refuse with a POCO exception), whose filters can be re-applied and then searched for. Inputs
// as TelegramListInputs.h reads them, on a valid list of few rows in SQLite's smallest pages;
// fuzz_telegram_list reads the same kind of files without the store, many times faster.
#include "TelegramListInputs.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Every file of a run, the store's own included, lies in one private folder that goes with the
// fixture at exit; in memory where the system has a folder there, so that each input's files are
// made, copied and deleted without the disk's journal.
struct Fixture {
    explicit Fixture(const QString& folder) : dir(folder + QStringLiteral("/fuzz_telegram_list_store-XXXXXX"))
    {
        if (!dir.isValid() || !qputenv("TMPDIR", QFile::encodeName(dir.path())))
            std::abort();
    }
    QTemporaryDir dir;
    std::shared_ptr<qcl::SqliteRowStore> store = std::make_shared<qcl::SqliteRowStore>();
    QByteArray valid;
    std::string input;
};

Fixture* fixture = nullptr;

QString scratchFolder()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    return memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
}

// The list in pages of 512 bytes, SQLite's smallest (the store writes pages of 4096): a sixth of the
// bytes, so that fewer patches fall into empty space and each input is copied and checked sooner.
QByteArray inSmallestPages(const QString& path)
{
    sqlite3* handle = nullptr;
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(handle, "PRAGMA page_size = 512; VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_close(handle);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    for (const char* name : {"qcl.filter.Filter", "qcl.vormek.access.busmonitor.SqliteRowStore",
                             "qcl.vormek.access.busmonitor.RowStore", "qcl.BusmonitorModel",
                             "qcl.TelegramInterpreter"})
        Poco::Logger::get(name).setLevel(Poco::Message::PRIO_FATAL);
    fixture = new Fixture(scratchFolder());
    fixture->input = fixture->dir.filePath(QStringLiteral("input.qtlg")).toStdString();
    fixture->store->create();
    // Ended at exit before Qt's list of SQL connections, which the store's first file set up, is
    // gone: the store's connections are removed from it.
    std::atexit([] { delete fixture; });
    const QString valid = fixture->dir.filePath(QStringLiteral("valid.qtlg"));
    makeValidTelegramList(*fixture->store, valid, 4);
    fixture->valid = inSmallestPages(valid);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = telegramListBytes(fixture->valid, data, size);
    {
        QFile file(QString::fromStdString(fixture->input));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    qcl::RowStore& store = *fixture->store;
    try {
        store.open(fixture->input);
    } catch (const Poco::Exception&) {
        if (!store.isOpen())
            std::abort();  // a refused file must leave the previous recording open
        return 0;
    }
    const auto filters = store.filters();
    store.storedRowCount();
    store.lastStoredNumber();
    std::vector<std::string> keys;
    store.propertyKeys(keys);
    const int visible = std::min(store.rowCount(), 4096);
    for (int position = 0; position < visible; ++position) {
        const qcl::RowPtr row = store.row(position);
        vormek::utility::PropertyCollection properties;
        store.rowProperties(position, properties);
        if (!row)
            continue;
        qcl::Row shown = *row;
        shown.properties = properties;
        describeStoredRow(shown);
    }
    // Searched once the list is applied, as a user searches: the property index is built once for
    // every key of the list, not anew for each search's.
    store.setFilters(*filters, true);
    for (const auto& filter : *filters) {
        try {
            store.findFilterMatch(0, qcl::SearchNextMatch, filter->settings().expression);
        } catch (const Poco::Exception&) {
        }
    }
    store.readRows(0, store.rowCount());
    return 0;
}
