// The port tool bar and the docks of the main window: "Access Port Configuration", and when switched
// on "Logger" and "Busmonitor". Each dock starts hidden; the View menu shows it, and for the access
// port dock also the tool bar's configuration button, which stays in step with the dock. A dock holds
// its page in a DockScroller; whenever a dock is shown, hidden, moved or floated, and when the window
// is shown, each dock's room is what the screen leaves beside the table and the tool bar, shared by
// the docks side by side (and by those stacked in one area), so that shown docks fit the screen.
// The table itself keeps the width of its columns up to Write.
#include "app/MainWindow.h"

#include "app/BusMonitorView.h"
#include "app/DockScroller.h"
#include "app/MainWindowForm.h"
#include "app/WindowSettings.h"
#include "core/LoggerPage.h"
#include "core/UserDialogs.h"
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/AccessPortConfig.h"

#include <Poco/Exception.h>

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <map>

namespace talvo {

namespace {

// The table gives up no room that its columns up to Write need: a user must see what to tick.
void keepWriteColumnInView(QTableView& table)
{
    const QHeaderView* header = table.horizontalHeader();
    const QHeaderView* rowHeader = table.verticalHeader();
    const int columns = header->sectionPosition(ConfigurationModel::WriteColumn)
        + header->sectionSize(ConfigurationModel::WriteColumn);
    const int rowNumbers = rowHeader->isHidden() ? 0 : rowHeader->sizeHint().width();
    const int scrollBar = table.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &table);
    table.setMinimumWidth(columns + rowNumbers + 2 * table.frameWidth() + scrollBar);
}

}  // namespace

void MainWindow::addPortToolBar()
{
    _accessPortToolBar = new qcl::AccessPortButtonBar(this);
    // The window state names each tool bar.
    _accessPortToolBar->setObjectName(QStringLiteral("accessPortToolBar"));
    addToolBar(Qt::LeftToolBarArea, _accessPortToolBar);
}

void MainWindow::addDock(QDockWidget& dock, QWidget* content, Qt::DockWidgetArea area)
{
    dock.setWidget(new DockScroller(content));
    connect(&dock, &QDockWidget::visibilityChanged, this, &MainWindow::fitDocksToScreen);
    connect(&dock, &QDockWidget::dockLocationChanged, this, &MainWindow::fitDocksToScreen);
    connect(&dock, &QDockWidget::topLevelChanged, this, &MainWindow::fitDocksToScreen);
    dock.setAllowedAreas(Qt::AllDockWidgetAreas);
    addDockWidget(area, &dock, Qt::Vertical);
    dock.hide();
    _viewMenu->addAction(dock.toggleViewAction());
}

void MainWindow::setUpAccessPortDock()
{
    _accessPortDock->setWindowTitle(tr("Access Port Configuration"));
    _accessPortDock->setObjectName(QStringLiteral("accessPortConfig_"));
    _accessPortConfig = new qcl::AccessPortConfig;
    addDock(*_accessPortDock, _accessPortConfig, Qt::LeftDockWidgetArea);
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
        _busmonitorPage = page;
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
    _accessPortConfig->selectPort(index);
}

void MainWindow::fitDocksToScreen()
{
    keepWriteColumnInView(*_ui->tableView);
    const QRect available = screen()->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    // What the window needs besides its docks.
    const QSize table = centralWidget()->minimumSizeHint();
    const int besideWidth = table.width() + _accessPortToolBar->sizeHint().width() + frame.width();
    const int besideHeight = menuBar()->sizeHint().height() + frame.height();
    std::map<Qt::DockWidgetArea, int> docksIn;
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        if (dock->isVisible() && !dock->isFloating())
            ++docksIn[dockWidgetArea(dock)];
    const auto areasUsed = [&docksIn](Qt::DockWidgetArea first, Qt::DockWidgetArea second) {
        return static_cast<int>(docksIn.count(first) + docksIn.count(second));
    };
    const int sides = areasUsed(Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea);
    const int rows = areasUsed(Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea);
    const int sideWidth = (available.width() - besideWidth) / qMax(sides, 1) - separator;
    const int rowHeight = (available.height() - besideHeight - table.height()) / qMax(rows, 1) - separator;
    for (QDockWidget* dock : findChildren<QDockWidget*>()) {
        auto* scroller = dynamic_cast<DockScroller*>(dock->widget());
        if (!scroller)
            continue;
        QSize room = available.size();
        if (!dock->isFloating()) {
            const Qt::DockWidgetArea area = dockWidgetArea(dock);
            const int stacked = qMax(docksIn[area], 1);
            if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
                room = QSize(sideWidth, (available.height() - besideHeight) / stacked - separator);
            else
                room = QSize(available.width() / stacked - separator, rowHeight);
        }
        // A page is never squeezed below a sliver of itself.
        scroller->setRoom(room.expandedTo(QSize(80, 80)));
    }
    // A dock shown before the rooms were shared out again may have widened the window already; once
    // the layout has taken the new rooms, the window goes back within the screen.
    QTimer::singleShot(0, this, [this] {
        const QRect frame = frameGeometry();
        const QRect fitted = fittedInto(frame, screen()->availableGeometry());
        if (isVisible() && fitted != frame)
            setGeometry(QRect(geometry().topLeft() + (fitted.topLeft() - frame.topLeft()),
                              geometry().size() - (frame.size() - fitted.size())));
    });
}

void MainWindow::showEvent(QShowEvent* event)
{
    fitDocksToScreen();
    QMainWindow::showEvent(event);
}

}  // namespace talvo
