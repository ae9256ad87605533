// The main window on the screens users have, on the xcb platform under an X server of the test's
// own: with its docks shown, the window stays on the screen, the table's Write column is in view
// beside the items a module's read put in it, and no button shows less than its whole text.
#include "app/MainWindow.h"
#include "core/Resources.h"
#include "qtsupport/LsanQtOptions.h"
#include "qtsupport/TsanQtOptions.h"
#include "qtsupport/RecordingDialogs.h"
#include "support/Xvfb.h"
#include "support/device/KivoModule.h"
#include "support/device/ModuleBus.h"
#include "support/device/ModuleServiceTest.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

struct Layout
{
    const char* name;
    QSize screen;
    QStringList docks;
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

// The width a button needs to show its whole text: a push button its text and icon within the
// style's margins (its size hint adds a least width of the style's own), any other button its size
// hint (a tool button cuts what does not fit into "…").
int wholeTextWidth(const QAbstractButton& button)
{
    if (!qobject_cast<const QPushButton*>(&button))
        return button.sizeHint().width();
    const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
    const QStyle* style = button.style();
    const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button)
        + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
    return button.fontMetrics().horizontalAdvance(QString(button.text()).remove(QLatin1Char('&'))) + icon + margins;
}

class MainWindowLayout : public ::testing::TestWithParam<Layout>
{
protected:
    MainWindowLayout() : module(Target), kivo(module, KivoProfile::Module5A0)
    {
        bus.attach(module);
        const std::string settings =
            Poco::Path(Poco::Path::temp()).pushDirectory(Poco::TemporaryFile::tempName()).toString();
        Poco::TemporaryFile::registerForDeletion(settings);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(settings));
        auto* manager = qcl::MultiAccessPortManager::instance();
        for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
            manager->disablePortType(type);
    }

    QScreen* screenOfSize(const QSize& size) const
    {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->size() == size)
                return screen;
        return nullptr;
    }

    SimulatedModule module;
    KivoModule kivo;
    ModuleBus bus;
    RecordingDialogs dialogs;
};

TEST_P(MainWindowLayout, TheWriteColumnAndEveryButtonsTextStayInView)
{
    QScreen* screen = screenOfSize(GetParam().screen);
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    MainWindow window(false, true, true);
    // The module's items in the table, as after Read.
    window.model().setIndividualAddress(Target);
    window.model().readConfiguration(bus.port());
    window.enableMainWidget();
    ASSERT_GT(window.model().rowCount(), 0);
    window.createWinId();
    window.windowHandle()->setScreen(screen);
    window.setGeometry(available);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (QDockWidget* dock : window.findChildren<QDockWidget*>())
        dock->setVisible(GetParam().docks.contains(dock->windowTitle()));
    // The bus monitor's filter panel, where a user sets up what to see.
    if (auto* page = window.findChild<qcl::BusMonitorPage*>(); page && page->isVisible())
        page->findChild<QToolButton*>(QStringLiteral("buttonFilter"))->click();
    QTest::qWait(300);
    QApplication::processEvents();

    EXPECT_TRUE(available.contains(window.frameGeometry())) << window.frameGeometry().width();
    auto* table = window.findChild<QTableView*>(QStringLiteral("tableView"));
    const QHeaderView* header = table->horizontalHeader();
    const int writeRight = header->sectionViewportPosition(ConfigurationModel::WriteColumn)
        + header->sectionSize(ConfigurationModel::WriteColumn);
    EXPECT_LE(writeRight, table->viewport()->width());
    const QPoint viewportRight = table->viewport()->mapToGlobal(QPoint(table->viewport()->width(), 0));
    EXPECT_LE(viewportRight.x(), available.right() + 1);

    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty())
            EXPECT_GE(button->width(), wholeTextWidth(*button))
                << button->objectName().toStdString() << " \"" << button->text().toStdString() << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MainWindowLayout,
    ::testing::Values(
        Layout{"AllDocksOn1280x800", {1280, 800}, {"Access Port Configuration", "Logger", "Busmonitor"}},
        Layout{"AccessPortAndBusmonitorOn1600x1000", {1600, 1000}, {"Access Port Configuration", "Busmonitor"}}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvo::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const talvo::test::Xvfb server({"1280x800x24", "1600x1000x24"});
    if (!server.useForQt())
        return 1;
    qcl::qInitResources();
    qcl::qInitResources2();
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    qcl::MultiAccessPortManager::instance()->shutdown();
    return result;
}
