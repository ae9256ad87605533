// The detail filter editors load expression texts from outside (a telegram list's filter table):
// each editor takes any text without failing, and what a list or choice editor writes back must
// parse. Input: the first byte picks the editor kind (one of the eleven), the rest is the text.
// Each input gets a fresh editor (offscreen), so that a run depends on its input alone.
#include "filter/AbstractDetailFilterView.h"
#include "filter/DetailFilterView.h"
#include "filter/FilterExpression.h"
#include "filter/FilterSettings.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <QApplication>

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr std::int32_t EditorKinds = qcl::FilterTypeInterface - qcl::FilterTypeCustom + 1;

void loadIntoEditor(std::int32_t type, const std::string& text)
{
    std::unique_ptr<qcl::AbstractDetailFilterView> editor(qcl::DetailFilterView::createDetailView(nullptr, type));
    editor->setExpression(text);
    const std::string written = editor->expression();
    if (type == qcl::FilterTypeCustom)
        return;  // it writes the text as typed
    try {
        qcl::parseFilterExpression(written);
    } catch (const Poco::Exception&) {
        std::abort();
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
    for (std::int32_t type = qcl::FilterTypeCustom; type <= qcl::FilterTypeInterface; ++type)
        loadIntoEditor(type, "source in [1]");
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::int32_t type = qcl::FilterTypeCustom + data[0] % EditorKinds;
    loadIntoEditor(type, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
