// WindowFixture: the main window over an in-process module bus. The process-wide port manager
// scans nothing (every SDK port type switched off); the window's first scan is waited for, then the
// bus's port can be added as a user port and opened through the manager, as the tool bar does.
// Settings go to a temporary folder; boxes and dialogs to a recorder.
#pragma once

#include "app/MainWindow.h"
#include "qtsupport/RecordingDialogs.h"
#include "KivoModuleFixture.h"

#include <QString>

#include <memory>

class QAction;

namespace talvo::test {

class WindowFixture : public KivoModuleFixture
{
protected:
    WindowFixture();
    ~WindowFixture() override;

    void makeWindow(bool allDevices = false, bool loggerView = false, bool busmonitorView = false);
    // Adds the bus's port to the manager and opens it; waits until the window is enabled.
    void openPort();
    void closePort();

    template <class Widget>
    Widget* child(const char* name) const
    {
        auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The menu entry with this text (mnemonics removed), searched through every menu.
    QAction* menuEntry(const QString& text) const;
    QStringList viewMenu() const;
    // Clicks Read (or Write) and returns when the command has ended.
    void clickRead();
    void clickWrite();

    QString settingsFolder;
    RecordingDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    int portId = 0;
};

}  // namespace talvo::test
