/*
 * Builds one bus monitor table row from a delivered packet and marks it. describeTelegram turns
 * the packet into its property collection, and makeDeliveredRow stores that collection in a new
 * Row. makeDeliveredRow then fills the packet's own fields and calls fillInterpretations for the
 * column texts. markTelegramRow runs later and sets the number and the filter marks. Exceptions
 * from description and interpretation are logged to "qcl.BusmonitorModel" and swallowed, so a row
 * keeps whatever texts were made before the throw.
 */
#include "vormek/access/busmonitor/TelegramRow.h"

#include "vormek/access/busmonitor/BusMonitorTexts.h"
#include "vormek/access/busmonitor/TelegramInterpreter.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    // A function-local static: the logger is looked up once, and the initialisation is thread-safe
    // under C++11, so any thread may log here.
    static Poco::Logger& instance = Poco::Logger::get("qcl.BusmonitorModel");
    return instance;
}

}  // namespace

vormek::utility::PropertyCollection describeTelegram(const vormek::connector::Packet& packet)
{
    try {
        return packet.toPropertyCollection();
    } catch (const Poco::Exception& e) {
        logger().warning(fmt::format("Warning in fillPropertyCollection {}", e.displayText()), __FILE__, __LINE__);
    } catch (...) {
        logger().error("Unknown error in fillPropertyCollection", __FILE__, __LINE__);
    }
    // Reached only after a caught exception: the caller then gets an empty collection.
    return {};
}

RowPtr makeDeliveredRow(const vormek::connector::PacketPtr& packet, int direction)
{
    auto row = std::make_shared<Row>(packet, &describeTelegram);
    // A reference into the row, so the collection lives as long as the row it is read from.
    const vormek::utility::PropertyCollection& collection = row->properties;
    // Only Packet::Sent gives "Tx"; every other direction value is shown as "Rx".
    row->direction = direction == vormek::connector::Packet::Sent ? QStringLiteral("Tx") : QStringLiteral("Rx");
    // Not inside a try: an exception from the packet's time stamp leaves this function, and the
    // row is dropped.
    row->timestamp = packet->getTimestamp().utcTime();
    row->protocol = TelegramInterpreter::protocolText(collection);
    row->interface = QString::fromStdString(packet->getConnectorDescription());
    row->telegram_string = telegramText(collection);
    row->data = packet->getBuffer();
    fillInterpretations(*row, direction == vormek::connector::Packet::Sent);
    return row;
}

void markTelegramRow(Row& row, std::int32_t number, const FilterSettings& settings)
{
    // Visible and not filtered are reset on every call, so marking a row again with inactive
    // settings clears the earlier filter flags.
    row.number = number;
    row.is_visible = true;
    row.is_filtered = false;
    if (settings.active) {
        // An empty filter colour leaves the row's previous colour in place.
        if (!settings.color.empty())
            row.color = QString::fromStdString(settings.color);
        row.is_bold = (settings.font_style & FontStyleBold) != 0;
        row.is_italic = (settings.font_style & FontStyleItalic) != 0;
        // Only the tag action keeps the row shown; any other action hides it.
        row.is_visible = settings.action == FilterActionTag;
        row.is_filtered = true;
    }
}

void fillInterpretations(Row& row, bool sent)
{
    namespace text = TelegramInterpreter;
    const vormek::utility::PropertyCollection& p = row.properties;
    try {
        row.service = text::serviceText(p);
        row.source_address = text::sourceAddressText(p, sent);
        row.destination_address = text::destinationAddressText(p, sent);
        row.control = text::controlText(p);
        row.priority = text::priorityText(p);
        row.routing_count = text::hopCountText(p);
        row.tpci = text::tpciText(p);
        row.sequence_no = text::transportSequenceText(p);
        row.apci = text::apciText(p);
        row.al_data = text::applicationDataText(p);
        row.additional_info = text::additionalInfoText(p);
        row.ll_ack = text::linkLayerAckText(p);
        row.start_item = text::startItemText(p);
        row.number_of_items = text::numberOfItemsText(p);
        row.security_service = text::securityServiceText(p);
        row.security_sequence_no = text::securitySequenceText(p);
        // Set last, so interpreted stays false when any text above throws, while the texts already
        // assigned remain in the row.
        row.interpreted = true;
    } catch (const Poco::Exception& e) {
        logger().warning(fmt::format("Warning in fillInterpretations {}", e.displayText()), __FILE__, __LINE__);
    } catch (...) {
        logger().error("Unknown error in fillInterpretations", __FILE__, __LINE__);
    }
}

}  // namespace qcl
