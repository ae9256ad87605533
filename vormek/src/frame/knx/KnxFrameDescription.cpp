#include "frame/knx/KnxFrameDescription.h"

#include "utility/PropertyCollection.h"

#include <Poco/Types.h>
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

// The part that describePart is filling on this thread. The merge takes no attributes from it, so
// enumerations written into it would be made only to be thrown away.
thread_local const utility::PropertyCollection* partInProgress = nullptr;

class PartInProgress {
public:
    explicit PartInProgress(const utility::PropertyCollection& part) : previous_(partInProgress) {
        partInProgress = &part;
    }
    ~PartInProgress() { partInProgress = previous_; }
    PartInProgress(const PartInProgress&) = delete;
    PartInProgress& operator=(const PartInProgress&) = delete;

private:
    const utility::PropertyCollection* previous_;
};

}  // namespace

void describeEnumeration(utility::PropertyCollection& target, const std::string& key,
                         const std::vector<EnumerationEntry>& entries) {
    if (&target == partInProgress)
        return;
    setAttributeTried(target, key + ".enum.count", static_cast<Poco::Int32>(entries.size()));
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::string entry = key + ".enum." + std::to_string(n);
        setAttributeTried(target, entry + ".key", entries[n].label);
        setAttributeTried(target, entry + ".value", std::to_string(entries[n].value));
    }
}

void describePart(utility::PropertyCollection& target, const std::string& prefix,
                  const std::function<void(utility::PropertyCollection&)>& describe) {
    try {
        utility::PropertyCollection part;
        {
            const PartInProgress filling(part);
            describe(part);
        }
        target.merge("", prefix, std::move(part), false);
    } catch (...) {
    }
}

}  // namespace vormek::frame::knx
