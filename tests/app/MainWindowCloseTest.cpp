// Closing the main window with a bus-monitor recording that holds what was not saved: the window
// asks as the recording's page does (Save, Discard, Cancel) before anything goes. A suite of its
// own: a close that goes through shuts the process-wide port manager down.
#include "support/WindowFixture.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace talvo::test;

namespace {

class MainWindowClose : public WindowFixture
{
};

TEST_F(MainWindowClose, AnUnsavedRecordingIsAskedForFirst)
{
    makeWindow(false, false, true);
    window->show();
    auto* page = window->findChild<qcl::BusMonitorPage*>();
    ASSERT_NE(page, nullptr);
    QSignalSpy shutdown(qcl::MultiAccessPortManager::instance(), &qcl::MultiAccessPortManager::startShutdown);

    // Nothing recorded yet would close at once; a recording not saved is asked for.
    page->model()->setModified(true);
    dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(shutdown.isEmpty());
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "warning");
    EXPECT_EQ(dialogs.dialogs()[0].text.toStdString(),
              "The document has been modified.\nDo you want to save your changes?");

    dialogs.answer(QMessageBox::Discard);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(shutdown.size(), 1);
}

}  // namespace
