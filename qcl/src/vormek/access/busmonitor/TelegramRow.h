// The steps of the bus monitor's intake that make one table row from one packet, apart from the
// model's numbering, queues and threads: the packet's description, made right into the row's
// property collection, then the row's fields with its filter marks and interpreted column texts.
//
// BusMonitorModel::addTelegram runs them on the thread that delivers the packet; the intake fuzzer
// runs them on arbitrary bytes. Failures of the description and of the interpretation are logged
// to "qcl.BusmonitorModel" and leave what was made so far; fillTelegramRow passes on the
// exceptions of the packet's metadata (a packet without time stamp). No state; any thread.
#pragma once

#include "connector/Packet.h"
#include "filter/FilterSettings.h"
#include "vormek/access/busmonitor/Row.h"

namespace qcl {

// The packet's description; what the describers managed when they fail.
vormek::utility::PropertyCollection describeTelegram(const vormek::connector::Packet& packet);

// A new row holding the packet and, as its properties, the packet's description.
RowPtr makeDescribedRow(const vormek::connector::PacketPtr& packet);

// The rest of a described row: the telegram numbered number (direction 1 sent, else received)
// whose first matching filter gave settings; interpreted unless that failed.
void fillTelegramRow(Row& row, int direction, std::int32_t number, const FilterSettings& settings);

// The interpreted column texts of the row from its properties; interpreted is set once all are made.
void fillInterpretations(Row& row, bool sent);

}  // namespace qcl
