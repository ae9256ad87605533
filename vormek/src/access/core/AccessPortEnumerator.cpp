/*
 * Collects port descriptions for the requested type keys on the calling thread, running one job
 * per plain type and a single shared job for all KNXnet/IP types. Each job appends to one result
 * vector; an exception from a job is logged and the next job still runs. Progress is emitted
 * through the signal in equal steps after each job and as 100 at the end. The give-up callback is
 * consulted before each job and is handed on to the device search.
 */
#include "access/core/AccessPortEnumerator.h"

#include "access/core/AccessPort.h"
#include "access/core/AccessPortFactory.h"
#include "access/core/PortTypeKeys.h"
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"
#include "access/ip/routing/RoutingPortEnumerator.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace vormek::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.access.AccessPortEnumerator");
    return instance;
}

bool isKnxNetIpType(const std::string& typeKey)
{
    return typeKey == portTypes::Tunneling || typeKey == portTypes::Routing;
}

}  // namespace

AccessPortEnumerator::AccessPortEnumerator(AccessPortFactory& factory) : _factory(factory)
{
    const auto typeKeys = _factory.getPortTypes();
    _portTypes.insert(typeKeys.begin(), typeKeys.end());
}

AccessPortEnumerator::AccessPortEnumerator() : AccessPortEnumerator(AccessPortFactory::instance()) {}

std::vector<utility::PropertyCollection> AccessPortEnumerator::enumerate()
{
    const auto listed = _factory.getPortTypes();
    const std::set<std::string> known(listed.begin(), listed.end());
    std::vector<std::string> requested;
    // Both ranges are std::set and so sorted, as set_intersection needs, and only keys the factory
    // still lists are used: factory keys {A, B} and requested {B, C} give just B. Plain-type jobs
    // follow this sorted key order, and the KNXnet/IP job comes after them.
    std::set_intersection(known.begin(), known.end(), _portTypes.begin(), _portTypes.end(),
                          std::back_inserter(requested));

    std::vector<std::string> knxNetIpTypes;
    std::vector<std::function<void(std::vector<utility::PropertyCollection>&)>> jobs;
    for (const auto& typeKey : requested) {
        if (isKnxNetIpType(typeKey))
            knxNetIpTypes.push_back(typeKey);
        else
            jobs.emplace_back([this, typeKey](auto& descriptions) { enumeratePlainType(typeKey, descriptions); });
    }
    if (!knxNetIpTypes.empty())
        jobs.emplace_back([this, knxNetIpTypes](auto& descriptions) { enumerateKnxNetIp(knxNetIpTypes, descriptions); });

    std::vector<utility::PropertyCollection> descriptions;
    // With n jobs each step is 100/(n+1): three jobs report 25, 50 and 75, then 100. With no jobs,
    // only 100 is reported.
    const unsigned int step = 100 / static_cast<unsigned int>(jobs.size() + 1);
    unsigned int progress = 0;
    for (const auto& job : jobs) {
        // A give-up skips the remaining jobs and their steps, but 100 is still reported below.
        if (_giveUp && _giveUp())
            break;
        try {
            job(descriptions);
        } catch (const Poco::Exception& e) {
            logger().error("Error in enumerate " + e.displayText());
        } catch (...) {
            logger().error("Error in enumerate (Unknown Exception)");
        }
        progress += step;
        reportProgress(progress);
    }
    reportProgress(100);
    return descriptions;
}

void AccessPortEnumerator::enumeratePlainType(const std::string& typeKey,
                                              std::vector<utility::PropertyCollection>& descriptions)
{
    // create throws for an unknown key, and enumerate logs that failure; a created object that is
    // not an AccessPort adds nothing.
    if (auto port = std::dynamic_pointer_cast<AccessPort>(_factory.create(typeKey)))
        port->enumerate(descriptions);
}

void AccessPortEnumerator::enumerateKnxNetIp(const std::vector<std::string>& typeKeys,
                                             std::vector<utility::PropertyCollection>& descriptions)
{
    KnxNetIpDeviceEnumerator search(_searchPort);
    search.setGiveUp(_giveUp);
    const std::vector<KnxNetIpDevice> devices = search.search();
    for (const auto& typeKey : typeKeys) {
        if (typeKey == portTypes::Routing)
            RoutingPortEnumerator::enumerate(devices, descriptions);
        else
            TunnelingPortEnumerator::enumerate(devices, descriptions);
    }
}

void AccessPortEnumerator::reportProgress(unsigned int percent)
{
    try {
        _progressSignal(percent);
    } catch (...) {
        // A listener's failure does not end the scan.
    }
}

}  // namespace vormek::access
