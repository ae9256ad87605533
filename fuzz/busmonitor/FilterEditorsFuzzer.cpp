// The detail filter editors load expression texts from outside (a telegram list's filter table):
// each editor takes any text without failing, and what a list or choice editor writes back must
// parse. Input: the first byte picks the editor kind (one of the eleven), the rest is the text.
// One editor of each kind (offscreen) is made once and serves every input of its kind: after each
// input it loads the text it starts from, which sets again everything a text sets, so that a run
// depends on its input alone; an editor that does not come back to that text stops the run.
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
#include <vector>

namespace {

constexpr std::int32_t EditorKinds = qcl::FilterTypeInterface - qcl::FilterTypeCustom + 1;

// An editor of one kind with the text each run starts from.
struct Editor {
    std::unique_ptr<qcl::AbstractDetailFilterView> view;
    std::string start;
};

std::vector<Editor>* editors = nullptr;

void loadIntoEditor(std::int32_t type, const std::string& text)
{
    Editor& editor = (*editors)[static_cast<std::size_t>(type - qcl::FilterTypeCustom)];
    editor.view->setExpression(text);
    const std::string written = editor.view->expression();
    if (type != qcl::FilterTypeCustom) {  // the custom editor writes the text as typed
        try {
            qcl::parseFilterExpression(written);
        } catch (const Poco::Exception&) {
            std::abort();
        }
    }
    // Back to the start, so that the next run finds the editor as this one did.
    editor.view->setExpression(editor.start);
    if (editor.view->expression() != editor.start)
        std::abort();  // the text does not set all the editor shows: runs would depend on earlier ones
    // The events the editor posted (layout requests and the like) are delivered, as an event loop
    // would: queued, they would pile up from run to run, and libFuzzer runs its leak check again
    // after every run that leaves more allocated than it found.
    QCoreApplication::sendPostedEvents();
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
    // Qt's platform, fonts and styles live until exit and are made on first use, and so do the
    // editors: once, here, outside the leak checks of the runs.
    __lsan_disable();
    static QApplication application(*argc, *argv);
    editors = new std::vector<Editor>;
    for (std::int32_t type = qcl::FilterTypeCustom; type <= qcl::FilterTypeInterface; ++type) {
        std::unique_ptr<qcl::AbstractDetailFilterView> view(qcl::DetailFilterView::createDetailView(nullptr, type));
        // The text a new editor writes, loaded once: the start of every run (the TPDU editor, which
        // shows no choice when new, shows its first one from then on, as after any text).
        view->setExpression(view->expression());
        const std::string start = view->expression();
        editors->push_back({std::move(view), start});
        loadIntoEditor(type, "source in [1]");
    }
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
