// Telegram-list files from outside: whatever the bytes, opening either refuses the file with the
// store's exception or gives a recording whose filters, counts, rows and properties can all be
// read, each row's column texts and field tree made (the tree may refuse with a POCO exception),
// and whose filters can be re-applied. Input: a first byte 0 takes the rest as the whole file;
// otherwise the rest is a list of (2-byte offset, byte) patches on a valid telegram list made at
// start, so that the runs reach past the schema check.
#include "filter/FilterExpression.h"
#include "vormek/access/busmonitor/BusMonitorTexts.h"
#include "vormek/access/busmonitor/FrameInterpretationTree.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"
#include "vormek/access/busmonitor/TelegramRow.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<qcl::SqliteRowStore> store = std::make_shared<qcl::SqliteRowStore>();
    QByteArray valid;
    std::string input;
};

Fixture* fixture = nullptr;

QByteArray makeValidList(qcl::SqliteRowStore& store, const std::string& path)
{
    qcl::Filters filters;
    for (const char* expression : {"a == 1", "b like %x", "c in [1, 2] and d != 3", "e < x or f not_in []"}) {
        auto filter = qcl::parseFilterExpression(expression);
        filter->settings().action = static_cast<int>(filters.size() % 3);
        filters.add(filter);
    }
    store.setFilters(filters, false);
    for (int number = 1; number <= 12; ++number) {
        auto row = std::make_shared<qcl::Row>();
        row->number = number;
        row->is_visible = number % 4 != 0;
        row->is_filtered = !row->is_visible;
        row->start_item = QString::number(number);
        row->properties.setProperty("a", number % 3);
        row->properties.setProperty("b", std::string("x") + std::to_string(number));
        row->properties.setProperty("c", static_cast<unsigned char>(number));
        store.addRow(row);
    }
    store.saveAs(path);
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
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
    fixture = new Fixture;
    fixture->input = fixture->dir.filePath(QStringLiteral("input.qtlg")).toStdString();
    fixture->store->create();
    fixture->valid = makeValidList(*fixture->store, fixture->dir.filePath(QStringLiteral("valid.qtlg")).toStdString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes;
    if (data[0] == 0) {
        bytes = QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    } else {
        bytes = fixture->valid;
        for (size_t i = 1; i + 2 < size; i += 3) {
            const int offset = (data[i] | data[i + 1] << 8) % bytes.size();
            bytes[offset] = static_cast<char>(data[i + 2]);
        }
    }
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
        qcl::fillInterpretations(shown, shown.direction == QLatin1String("Tx"));
        qcl::timestampText(Poco::Timestamp::fromUtcTime(shown.timestamp));
        try {
            qcl::telegramText(properties);
            qcl::buildFrameTree(properties, std::make_shared<qcl::TreeItem>());
        } catch (const Poco::Exception&) {
        }
    }
    for (const auto& filter : *filters) {
        try {
            store.findFilterMatch(0, qcl::SearchNextMatch, filter->settings().expression);
        } catch (const Poco::Exception&) {
        }
    }
    store.setFilters(*filters, true);
    store.readRows(0, store.rowCount());
    return 0;
}
