#include "frame/knx/KnxFrameDescription.h"

#include "utility/PropertyCollection.h"

#include <Poco/Types.h>
#include <fmt/format.h>
#include <utility>

namespace vormek::frame::knx {

namespace {

template <typename Value>
void setAttributeTried(utility::PropertyCollection& target, const std::string& key, const Value& value) {
    try {
        target.setAttribute(key, Poco::Dynamic::Var(value));
    } catch (...) {
        // An attribute that cannot be stored is left out; the description goes on.
    }
}

}  // namespace

void describeEnumeration(utility::PropertyCollection& target, const std::string& key,
                         const std::vector<EnumerationEntry>& entries) {
    setAttributeTried(target, key + ".enum.count", static_cast<Poco::Int32>(entries.size()));
    for (std::size_t n = 0; n < entries.size(); ++n) {
        setAttributeTried(target, fmt::format("{}.enum.{}.key", key, n), entries[n].label);
        setAttributeTried(target, fmt::format("{}.enum.{}.value", key, n), std::to_string(entries[n].value));
    }
}

void describePart(utility::PropertyCollection& target, const std::string& prefix,
                  const std::function<void(utility::PropertyCollection&)>& describe) {
    try {
        utility::PropertyCollection part;
        describe(part);
        target.merge("", prefix, std::move(part), false);
    } catch (...) {
    }
}

}  // namespace vormek::frame::knx
