// Typed filter expressions: the parser may only refuse them with its exception; a tree it returns
// keeps the whole text, is evaluated on a telegram without throwing, and a list filter's own
// expression text parses back to the same list. The detail filter editors that load the same texts
// have a fuzzer of their own (FilterEditorsFuzzer.cpp): this one needs no Qt and runs thousands
// of inputs a second.
#include "filter/Filter.h"
#include "filter/FilterExpression.h"
#include "filter/FilterValue.h"

#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const vormek::utility::PropertyCollection& telegram()
{
    static const vormek::utility::PropertyCollection properties = [] {
        vormek::utility::PropertyCollection p;
        p.setProperty("message_code", static_cast<unsigned char>(0x29));
        p.setProperty("a", 1);
        p.setProperty("b", std::string("l_ack"));
        p.setProperty("c", std::vector<unsigned char>{0x11, 0xAB});
        p.setProperty("d", true);
        p.setProperty("e", 2.5);
        return p;
    }();
    return properties;
}

void checkListRoundTrip(const qcl::FilterPtr& filter)
{
    const auto list = std::dynamic_pointer_cast<qcl::InListFilterInt>(filter);
    if (!list)
        return;
    // A key with blanks, commas or brackets cannot come back as one token.
    if (list->getKey().find_first_of(" ,[]\t\n\r\v\f") != std::string::npos)
        return;
    const auto again = std::dynamic_pointer_cast<qcl::InListFilterInt>(qcl::parseFilterExpression(list->toExpression()));
    if (!again || again->getKey() != list->getKey() || again->getValues() != list->getValues() ||
        again->getOperator() != list->getOperator())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Poco::Logger::get("qcl.filter.Filter").setLevel(Poco::Message::PRIO_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    qcl::FilterPtr filter;
    try {
        filter = qcl::parseFilterExpression(text);
    } catch (const Poco::Exception&) {
        return 0;
    }
    if (!filter || filter->settings().expression != text)
        std::abort();
    filter->isMatch(telegram());
    if (const auto chain = std::dynamic_pointer_cast<qcl::FilterChain>(filter)) {
        for (const auto& child : chain->filters())
            checkListRoundTrip(child);
    } else {
        checkListRoundTrip(filter);
    }
    qcl::filterLike(text, text.substr(size / 2));
    return 0;
}
