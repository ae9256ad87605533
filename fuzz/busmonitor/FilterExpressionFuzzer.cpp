// Typed filter expressions: the parser may only refuse them with its exception; a tree it returns
// is evaluated on a telegram without throwing, and a list filter's own expression text parses back
// to the same list. Every detail filter editor loads the text (offscreen); the list and choice
// editors then write an expression that parses.
#include "filter/AbstractDetailFilterView.h"
#include "filter/DetailFilterView.h"
#include "filter/Filter.h"
#include "filter/FilterExpression.h"
#include "filter/FilterValue.h"

#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <QApplication>

#include <sanitizer/lsan_interface.h>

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

// Each editor loads the text; what a list or choice editor writes back must parse.
void loadIntoEditors(const std::string& text)
{
    for (std::int32_t type = qcl::FilterTypeCustom; type <= qcl::FilterTypeInterface; ++type) {
        std::unique_ptr<qcl::AbstractDetailFilterView> editor(qcl::DetailFilterView::createDetailView(nullptr, type));
        editor->setExpression(text);
        const std::string written = editor->expression();
        if (type == qcl::FilterTypeCustom)
            continue;  // it writes the text as typed
        try {
            qcl::parseFilterExpression(written);
        } catch (const Poco::Exception&) {
            std::abort();
        }
    }
}

}  // namespace

// The suppressions of the outside libraries that the Qt tests use, with the fast unwinder: their
// frames stand at the top of the stacks they allocate in.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" TALVO_QT_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Poco::Logger::get("qcl.filter.Filter").setLevel(Poco::Message::PRIO_FATAL);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's platform, fonts and styles live until exit and are made on first use: once, here, outside
    // the leak checks of the runs.
    __lsan_disable();
    static QApplication application(*argc, *argv);
    loadIntoEditors("source in [1]");
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    loadIntoEditors(text);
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
