// The port tool bar and the docks of the main window: "Access Port Configuration", and when switched
// on "Logger" and "Busmonitor". Each dock starts hidden; the View menu shows it, and for the access
// port dock also the tool bar's configuration button, which stays in step with the dock.
#include "app/MainWindow.h"

#include "app/BusMonitorView.h"
#include "core/LoggerPage.h"
#include "core/UserDialogs.h"
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/AccessPortConfig.h"

#include <Poco/Exception.h>

#include <QAction>
#include <QDockWidget>
#include <QMenu>

namespace talvo {

void MainWindow::addPortToolBar()
{
    _accessPortToolBar = new qcl::AccessPortButtonBar(this);
    // The window state names each tool bar.
    _accessPortToolBar->setObjectName(QStringLiteral("accessPortToolBar"));
    addToolBar(Qt::LeftToolBarArea, _accessPortToolBar);
}

void MainWindow::addDock(QDockWidget& dock, QWidget* content, Qt::DockWidgetArea area)
{
    dock.setWidget(content);
    dock.setAllowedAreas(Qt::AllDockWidgetAreas);
    addDockWidget(area, &dock, Qt::Vertical);
    dock.hide();
    _viewMenu->addAction(dock.toggleViewAction());
}

void MainWindow::setUpAccessPortDock()
{
    _accessPortDock->setWindowTitle(tr("Access Port Configuration"));
    _accessPortDock->setObjectName(QStringLiteral("accessPortConfig_"));
    addDock(*_accessPortDock, new qcl::AccessPortConfig, Qt::LeftDockWidgetArea);
}

void MainWindow::setUpLoggerDock(bool loggerView)
{
    if (!loggerView) {
        _loggerDock->hide();
        return;
    }
    _loggerDock->setWindowTitle(tr("Logger"));
    addDock(*_loggerDock, new qcl::LoggerPage, Qt::RightDockWidgetArea);
}

void MainWindow::setUpBusmonitorDock(bool busmonitorView)
{
    _busmonitorDock->hide();
    if (!busmonitorView)
        return;
    QString failure;
    try {
        QWidget* page = createBusMonitorView();
        _busmonitorDock->setWindowTitle(tr("Busmonitor"));
        addDock(*_busmonitorDock, page, Qt::RightDockWidgetArea);
        return;
    } catch (const Poco::Exception& e) {
        failure = tr("Busmonitor could not be initialized:\n%1").arg(QString::fromStdString(e.displayText()));
    } catch (const std::exception& e) {
        failure = tr("Busmonitor could not be initialized:\n%1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        failure = tr("Busmonitor could not be initialized due to an unknown error.");
    }
    qcl::UserDialogs::instance().warning(this, tr("Busmonitor"), failure, QMessageBox::Ok);
}

void MainWindow::onAccessPortSettings(bool checked)
{
    _accessPortDock->setVisible(checked);
    if (checked)
        _accessPortDock->raise();
}

void MainWindow::onAccessPortSettings(int index)
{
    _accessPortDock->show();
    _accessPortDock->raise();
    static_cast<qcl::AccessPortConfig*>(_accessPortDock->widget())->selectPort(index);
}

}  // namespace talvo
