// Bytes from the bus as the bus monitor takes them: a first byte that is even makes the rest a KNX
// packet (cEMI), an odd one a KNXnet/IP packet. Each goes the intake's way (description, the
// recording's first filter lists, the row with its interpreted texts) and into the field tree,
// which may refuse a description only with a POCO exception.
#include "filter/FilterExpression.h"
#include "filter/Filters.h"
#include "vormek/access/busmonitor/BuiltInFilters.h"
#include "vormek/access/busmonitor/FrameInterpretationTree.h"
#include "vormek/access/busmonitor/TelegramInterpreter.h"
#include "vormek/access/busmonitor/TelegramRow.h"

#include "access/core/AccessPacket.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The built-in filters switched on, the comment filters, and a few of the filter kinds.
const qcl::Filters& filterList()
{
    static const qcl::Filters filters = [] {
        qcl::Filters list;
        for (std::int32_t type : qcl::builtInFilterTypes()) {
            auto filter = qcl::makeBuiltInFilter(type);
            filter->settings().active = true;
            list.add(filter);
        }
        for (const auto& filter : qcl::GlobalFilters::instance())
            list.add(filter);
        for (const char* expression : {"destination in [1, 2563] and apdu.frame.name like Group%",
                                       "source >= 4096 or tpdu.numbered == 1", "message_code not_in [41, 46]"})
            list.add(qcl::parseFilterExpression(expression));
        return list;
    }();
    return filters;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    for (const char* name : {"qcl.BusmonitorModel", "qcl.TelegramInterpreter", "qcl.filter.Filter"})
        Poco::Logger::get(name).setLevel(Poco::Message::PRIO_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::vector<unsigned char> bytes(data + 1, data + size);
    std::shared_ptr<vormek::connector::Packet> packet;
    if (data[0] % 2 == 0)
        packet = std::make_shared<vormek::access::KnxPacket>(bytes);
    else
        packet = std::make_shared<vormek::access::KnxNetIpPacket>(bytes);
    const int direction = data[0] >> 1 & 1;

    const qcl::RowPtr row = qcl::makeDeliveredRow(packet, direction);
    const qcl::FilterSettings settings = filterList().firstMatchSettings(row->properties);
    qcl::markTelegramRow(*row, 1, settings);
    if (row->properties.isEmpty() || row->data != bytes)
        std::abort();
    qcl::TelegramInterpreter::securityServiceText(row->properties);

    auto root = std::make_shared<qcl::TreeItem>();
    try {
        qcl::buildFrameTree(row->properties, root);
    } catch (const Poco::Exception&) {
    }
    return 0;
}
