// What the telegram-list fuzzers share: the valid list their inputs patch, the bytes an input stands
// for and what the bus monitor makes of a row it shows.
#pragma once

#include "filter/FilterExpression.h"
#include "vormek/access/busmonitor/BusMonitorTexts.h"
#include "vormek/access/busmonitor/FrameInterpretationTree.h"
#include "vormek/access/busmonitor/RowStore.h"
#include "vormek/access/busmonitor/TelegramRow.h"

#include <Poco/Exception.h>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

// A recording of the given number of rows (every fourth one hidden by a filter) with three
// properties each and four filters of every kind of leaf, saved by the store to the path; its bytes.
inline QByteArray makeValidTelegramList(qcl::RowStore& store, const QString& path, int rows)
{
    qcl::Filters filters;
    for (const char* expression : {"a == 1", "b like %x", "c in [1, 2] and d != 3", "e < x or f not_in []"}) {
        auto filter = qcl::parseFilterExpression(expression);
        filter->settings().action = static_cast<int>(filters.size() % 3);
        filters.add(filter);
    }
    store.setFilters(filters, false);
    for (int number = 1; number <= rows; ++number) {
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
    store.saveAs(path.toStdString());
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A first byte 0 takes the rest as the whole file; otherwise the rest is a list of (2-byte offset,
// byte) patches on the valid list, so that the runs reach past the schema check.
inline QByteArray telegramListBytes(const QByteArray& valid, const std::uint8_t* data, std::size_t size)
{
    if (data[0] == 0)
        return QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    QByteArray bytes = valid;
    for (std::size_t i = 1; i + 2 < size; i += 3) {
        const int offset = (data[i] | data[i + 1] << 8) % bytes.size();
        bytes[offset] = static_cast<char>(data[i + 2]);
    }
    return bytes;
}

// The column texts, time and field tree of a row read back with its properties (the tree may refuse
// them with a POCO exception).
inline void describeStoredRow(qcl::Row& row)
{
    qcl::fillInterpretations(row, row.direction == QLatin1String("Tx"));
    qcl::timestampText(Poco::Timestamp::fromUtcTime(row.timestamp));
    try {
        qcl::telegramText(row.properties);
        qcl::buildFrameTree(row.properties, std::make_shared<qcl::TreeItem>());
    } catch (const Poco::Exception&) {
    }
}
