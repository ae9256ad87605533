// The steps of the bus monitor's intake that make one table row from one packet, apart from the
// model's queues and threads: the row of the packet as it was delivered (its description, made
// right into the row's property collection, its own fields and the interpreted column texts), then
// its number and the marks of the filter that matched it.
//
// BusMonitorModel::addTelegram makes the row on the thread that delivers the packet, while the
// packet is as its port reported it; the model's intake thread numbers and marks it. The intake
// fuzzer runs both on arbitrary bytes. Failures of the description and of the interpretation are
// logged to "qcl.BusmonitorModel" and leave what was made so far; makeDeliveredRow passes on the
// exceptions of the packet's metadata (a packet without time stamp). No state; any thread.
#pragma once

#include "connector/Packet.h"
#include "filter/FilterSettings.h"
#include "vormek/access/busmonitor/Row.h"

namespace qcl {

// The packet's description; what the describers managed when they fail.
vormek::utility::PropertyCollection describeTelegram(const vormek::connector::Packet& packet);

// A new row of the packet (direction 1 sent, else received): the packet and, as the row's
// properties, its description; its time stamp, interface and bytes; the interpreted column texts,
// interpreted unless that failed. Shown and not filtered until marked.
RowPtr makeDeliveredRow(const vormek::connector::PacketPtr& packet, int direction);

// The telegram's number and what its first matching filter gave: colour, font and whether shown.
void markTelegramRow(Row& row, std::int32_t number, const FilterSettings& settings);

// The interpreted column texts of the row from its properties; interpreted is set once all are made.
void fillInterpretations(Row& row, bool sent);

}  // namespace qcl
