// Closing the main window: geometry and state are stored in the owner-only settings file, and the
// process-wide port manager is shut down (which waits for an open under way) once the window is gone.
#include "../support/WindowFixture.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace talvo::test {
namespace {

using MainWindowClose = WindowFixture;

TEST_F(MainWindowClose, StoresGeometryAndStateOwnerOnlyAndHidesBeforeThePortsShutDown)
{
    makeWindow();
    window->show();
    bool shownAtShutdown = true;
    QObject::connect(qcl::MultiAccessPortManager::instance(), &qcl::MultiAccessPortManager::startShutdown,
                     window.get(), [&] { shownAtShutdown = window->isVisible(); });
    window->close();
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
