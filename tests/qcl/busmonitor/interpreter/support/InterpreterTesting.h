// Helpers of the telegram interpreter's tests: a property collection written out as key/value pairs,
// the description of real bytes as the bus monitor makes it, and all column texts of a telegram.
#pragma once

#include "support/busmon/BusmonPackets.h"
#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>
#include <QString>

#include <initializer_list>
#include <string>
#include <utility>

namespace talvo::test {

using KeyValues = std::initializer_list<std::pair<std::string, Poco::Dynamic::Var>>;

vormek::utility::PropertyCollection collectionOf(KeyValues values);

// The description of a "knx" (cEMI) or "KNXnet/IP" packet made from the bytes.
vormek::utility::PropertyCollection describeKnx(const busmon::Bytes& cemi);
vormek::utility::PropertyCollection describeKnxNetIp(const busmon::Bytes& frame);
// The description of a packet of busmon::sampleCorpus by its name.
vormek::utility::PropertyCollection describeSample(const std::string& name);

// Every column text of the interpreter, in the order the model fills them.
struct ColumnTexts {
    QString service, source, destination, control, priority, hopCount, tpci, sequence, apci, applicationData,
        additionalInfo, linkLayerAck, startItem, numberOfItems, securityService, securitySequence;
};
ColumnTexts interpret(const vormek::utility::PropertyCollection& properties, bool sent);

}  // namespace talvo::test
