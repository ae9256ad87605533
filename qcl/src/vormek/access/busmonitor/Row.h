// Row: one telegram of the bus monitor table: its number, time stamp, interpreted column texts,
// filter marks and described properties, and, for rows made in this run, the packet and its bytes.
//
// The model makes rows on the intake thread and hands them to the row store (RowStore.h), whose
// writer thread stores them; the fields named like the columns of the store's telegram_log table
// are written to and read back from those columns. Rows are shared by pointer and not changed after
// they reached the store, except that a reader fills the properties and security texts of a row
// read back from the file.
#pragma once

#include "connector/Packet.h"
#include "utility/PropertyCollection.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qcl {

struct Row {
    Row() = default;
    // A row of a packet of this run whose properties are made in place by describe: a copy of a
    // description costs about as much as making it.
    Row(std::shared_ptr<vormek::connector::Packet> described,
        vormek::utility::PropertyCollection (*describe)(const vormek::connector::Packet&))
        : packet(std::move(described)), properties(describe(*packet))
    {
    }

    std::shared_ptr<vormek::connector::Packet> packet;  // empty in rows read from the file
    std::vector<unsigned char> data;
    std::int32_t number = 0;  // from 1
    QString protocol;
    QString message_code;
    QString interface;
    QString service;
    QString source_address;
    QString destination_address;
    QString control;
    QString priority;
    QString routing_count;
    QString tpci;
    QString sequence_no;
    QString apci;
    QString al_data;
    QString additional_info;
    QString ll_ack;
    QString direction;  // "Rx" or "Tx"
    QString start_item;
    QString number_of_items;
    QString telegram_string;
    std::int64_t timestamp = 0;  // POCO UTC time: 100 ns ticks since 1582-10-15
    QString color;
    bool is_bold = false;
    bool is_italic = false;
    bool is_visible = true;
    bool is_filtered = false;
    bool interpreted = false;
    QString security_service;      // not stored
    QString security_sequence_no;  // not stored
    vormek::utility::PropertyCollection properties;
};

using RowPtr = std::shared_ptr<Row>;

}  // namespace qcl
