// The widgets the screenshot program photographs. Each entry is one line in a source file of this
// folder:
//     TALVO_SCREENSHOT(logger_page) { return new qcl::LoggerPage; }
// The function runs on the GUI thread after the application object exists; the program shows the
// widget, waits until X has drawn it, saves <name>.png and deletes the widget.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace talvo::screenshots {

struct Entry {
    std::string name;
    std::function<QWidget*()> make;
};

std::vector<Entry>& entries();
bool add(const char* name, QWidget* (*make)());

}  // namespace talvo::screenshots

#define TALVO_SCREENSHOT(name)                                                                   \
    static QWidget* talvoScreenshot_##name();                                                    \
    static const bool talvoScreenshotAdded_##name = talvo::screenshots::add(#name, &talvoScreenshot_##name); \
    static QWidget* talvoScreenshot_##name()
