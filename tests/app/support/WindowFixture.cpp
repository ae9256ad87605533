/*
 * Implements the window fixture over one process-wide port manager whose routing, tunnelling and
 * USB port types are switched off on first use. The constructor sends settings to a fresh
 * temporary folder and sets up the module profile. makeWindow builds the window and waits for its
 * first scan, then openPort and closePort add, open and close the bus's port through the manager
 * and wait for the central widget to follow. Menu lookups compare texts with ampersands removed.
 */
#include "WindowFixture.h"

#include "core/Resources.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace talvo::test {

namespace {

qcl::MultiAccessPortManager& manager()
{
    // As a function-local static, the port types are disabled only on the first call, and later
    // calls reuse the same pointer.
    static qcl::MultiAccessPortManager* instance = [] {
        auto* manager = qcl::MultiAccessPortManager::instance();
        for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
            manager->disablePortType(type);
        return manager;
    }();
    return *instance;
}

QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

}  // namespace

WindowFixture::WindowFixture()
{
    qcl::qInitResources();
    qcl::qInitResources2();
    settingsFolder = QString::fromStdString(
        Poco::Path(Poco::Path::temp()).pushDirectory(Poco::TemporaryFile::tempName()).toString());
    Poco::TemporaryFile::registerForDeletion(settingsFolder.toStdString());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder);
    QCoreApplication::setOrganizationName(QStringLiteral("Talvo Project"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvo"));
    setUpModule(KivoProfile::Module5A0);
}

WindowFixture::~WindowFixture()
{
    // portId stays 0 unless openPort ran, so user ports are removed only after one was added.
    if (portId != 0)
        manager().removeUserPorts();
    window.reset();
}

void WindowFixture::makeWindow(bool allDevices, bool loggerView, bool busmonitorView)
{
    window = std::make_unique<MainWindow>(allDevices, loggerView, busmonitorView);
    // The tool bar's first scan closes every port; it finds nothing, and then ports stay open.
    QSignalSpy scanned(&manager(), &qcl::MultiAccessPortManager::scanFinished);
    ASSERT_TRUE(scanned.wait(20000));
}

void WindowFixture::openPort()
{
    bus.port()->close();
    portId = manager().addUserPort(ConnectorPtr(bus.port()));
    manager().open(portId);
    // The central widget turning enabled shows that the window has seen the open, waited for up to
    // 20 s.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->centralWidget()->isEnabled(); }, 20000));
}

void WindowFixture::closePort()
{
    manager().close(portId);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->centralWidget()->isEnabled(); }, 20000));
}

QAction* WindowFixture::menuEntry(const QString& text) const
{
    for (QAction* menu : window->menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction* entry : menu->menu()->actions())
            if (withoutMnemonic(entry->text()) == text)
                return entry;
    }
    // A missing entry records a non-fatal failure and returns null, so the test goes on.
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    return nullptr;
}

QStringList WindowFixture::viewMenu() const
{
    QStringList entries;
    // Entry texts are returned as they stand, ampersands included, and the list is empty if no
    // menu reads View.
    for (QAction* menu : window->menuBar()->actions())
        if (withoutMnemonic(menu->text()) == "View")
            for (QAction* entry : menu->menu()->actions())
                entries << entry->text();
    return entries;
}

void WindowFixture::clickRead()
{
    QTest::mouseClick(child<QPushButton>("read"), Qt::LeftButton);
}

void WindowFixture::clickWrite()
{
    QTest::mouseClick(child<QPushButton>("write"), Qt::LeftButton);
}

}  // namespace talvo::test
