// Closing the main window: with a bus-monitor recording that holds what was not saved, the window
// first asks as the recording's page does (Save, Discard, Cancel), and nothing goes while the user
// stays. Once it closes, geometry and state are stored in the owner-only settings file, and the
// process-wide port manager is shut down (which waits for an open under way) once the window is
// gone. One test: the shutdown is for good, so a process sees one close that goes through.
#include "../support/WindowFixture.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace talvo::test {
namespace {

using MainWindowClose = WindowFixture;

TEST_F(MainWindowClose, AsksForAnUnsavedRecordingThenStoresItsStateAndHidesBeforeThePortsShutDown)
{
    makeWindow(false, false, true);
    window->show();
    auto* page = window->findChild<qcl::BusMonitorPage*>();
    ASSERT_NE(page, nullptr);
    QSignalSpy shutdown(qcl::MultiAccessPortManager::instance(), &qcl::MultiAccessPortManager::startShutdown);
    bool shownAtShutdown = true;
    QObject::connect(qcl::MultiAccessPortManager::instance(), &qcl::MultiAccessPortManager::startShutdown,
                     window.get(), [&] { shownAtShutdown = window->isVisible(); });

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
    EXPECT_FALSE(shownAtShutdown);
    QSettings settings;
    EXPECT_FALSE(settings.value("geometry").toByteArray().isEmpty());
    EXPECT_FALSE(settings.value("windowState").toByteArray().isEmpty());
    struct stat status{};
    ASSERT_EQ(::stat(settings.fileName().toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace talvo::test
