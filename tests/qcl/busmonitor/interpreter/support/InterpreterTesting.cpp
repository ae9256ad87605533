/*
 * Turns bytes or a named sample into the property collection the bus monitor builds, and runs
 * every column function of the telegram interpreter over such a collection. describeSample chooses
 * describeKnx or describeKnxNetIp by the sample's protocol. interpret gathers one text per column
 * into a ColumnTexts and passes the sent flag only to the two address columns.
 */
#include "InterpreterTesting.h"

#include "vormek/access/busmonitor/TelegramInterpreter.h"

#include <stdexcept>

namespace talvo::test {

namespace ti = qcl::TelegramInterpreter;

vormek::utility::PropertyCollection collectionOf(KeyValues values)
{
    vormek::utility::PropertyCollection properties;
    for (const auto& [key, value] : values)
        properties.setProperty(key, value);
    return properties;
}

vormek::utility::PropertyCollection describeKnx(const busmon::Bytes& cemi)
{
    return busmon::knxPacket(cemi)->toPropertyCollection();
}

vormek::utility::PropertyCollection describeKnxNetIp(const busmon::Bytes& frame)
{
    return busmon::knxNetIpPacket(frame)->toPropertyCollection();
}

vormek::utility::PropertyCollection describeSample(const std::string& name)
{
    // The sample corpus is built on the first call and kept for the rest of the program; each
    // lookup searches it by name, one entry after another.
    static const std::vector<busmon::NamedSample> corpus = busmon::sampleCorpus();
    for (const busmon::NamedSample& entry : corpus) {
        // The first sample with the name wins, and any protocol other than "knx" is described as
        // KNXnet/IP.
        if (entry.name == name)
            return entry.protocol == "knx" ? describeKnx(entry.bytes) : describeKnxNetIp(entry.bytes);
    }
    // An unknown name throws instead of returning an empty collection, so a test with a mistyped
    // name fails at once.
    throw std::invalid_argument("no sample " + name);
}

ColumnTexts interpret(const vormek::utility::PropertyCollection& properties, bool sent)
{
    ColumnTexts texts;
    texts.service = ti::serviceText(properties);
    // Only the source and destination texts depend on sent; every other column reads the
    // properties alone.
    texts.source = ti::sourceAddressText(properties, sent);
    texts.destination = ti::destinationAddressText(properties, sent);
    texts.control = ti::controlText(properties);
    texts.priority = ti::priorityText(properties);
    texts.hopCount = ti::hopCountText(properties);
    texts.tpci = ti::tpciText(properties);
    texts.sequence = ti::transportSequenceText(properties);
    texts.apci = ti::apciText(properties);
    texts.applicationData = ti::applicationDataText(properties);
    texts.additionalInfo = ti::additionalInfoText(properties);
    texts.linkLayerAck = ti::linkLayerAckText(properties);
    texts.startItem = ti::startItemText(properties);
    texts.numberOfItems = ti::numberOfItemsText(properties);
    texts.securityService = ti::securityServiceText(properties);
    texts.securitySequence = ti::securitySequenceText(properties);
    return texts;
}

}  // namespace talvo::test
