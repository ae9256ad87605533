// An open under way looks the same wherever it was started: the port tool bar and the configuration
// dock both show it and wait for its end, and the same failure ends in the same box.
#include "vormek/access/connection/AccessPortButtonBar.h"
#include "vormek/access/connection/AccessPortConfig.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/DockProbe.h"
#include "support/EventLoopWait.h"
#include "support/SharedManager.h"
#include "support/TestPort.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace talvo::test;

QAction* portButton(const qcl::AccessPortButtonBar& bar, const QString& text)
{
    for (QAction* action : bar.actions())
        if (!action->data().isNull() && action->text() == text)
            return action;
    return nullptr;
}

bool spinnerShown(const qcl::AccessPortButtonBar& bar)
{
    for (QAction* action : bar.actions())
        if (qobject_cast<QWidgetAction*>(action))
            return action->isVisible();
    return false;
}

// Notes with each warning box whether the widgets already showed the open's end when it came.
class BoxesAfterTheEnd : public RecordingDialogs
{
public:
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        endShown.push_back(shownEnd());
        return RecordingDialogs::warning(parent, title, text, buttons, defaultButton);
    }

    std::function<bool()> shownEnd;
    std::vector<bool> endShown;
};

struct OpenUnderWay : ::testing::Test {
    OpenUnderWay()
    {
        // The bar's own first scan closes every port: it is over before a port opens.
        QSignalSpy scanned(&manager, &qcl::MultiAccessPortManager::scanFinished);
        EXPECT_TRUE(waitUntil([&] { return !scanned.isEmpty(); }));
        slowId = manager.addUserPort(slow);
        manager.addUserPort(TestPort::make("Other"));
        bar.onUpdated();
        dock.show();
    }
    ~OpenUnderWay() override { manager.close(slowId); }

    qcl::MultiAccessPortManager& manager = sharedManager();
    BoxesAfterTheEnd dialogs;
    TestPort::Ptr slow = TestPort::make("Slow");
    int slowId = -1;
    qcl::AccessPortButtonBar bar;
    qcl::AccessPortConfig dock;
};

// Started from the tool bar: the bar shows its spinner and holds its port buttons and Scan; the
// dock makes the port current, shows "Opening ..." and takes no input. At the end both show the
// open port.
TEST_F(OpenUnderWay, AnOpenFromTheToolBarIsShownInTheDockToo)
{
    ASSERT_TRUE(choosePort(dock, "Other"));
    slow->holdOpen();
    portButton(bar, "Slow")->trigger();
    ASSERT_TRUE(waitUntil([&] { return slow->isOpenHeld(); }));

    EXPECT_FALSE(dock.isEnabled());
    EXPECT_EQ(currentPortText(dock), "Slow");
    EXPECT_TRUE(isShown(dock, "buttonOpening"));
    EXPECT_FALSE(isShown(dock, "buttonOpen"));
    EXPECT_FALSE(isShown(dock, "buttonClose"));
    EXPECT_TRUE(spinnerShown(bar));
    EXPECT_FALSE(bar.actions().front()->isEnabled());  // Scan
    EXPECT_FALSE(portButton(bar, "Other")->isEnabled());

    slow->releaseOpen();
    ASSERT_TRUE(waitUntil([&] { return dock.isEnabled(); }));
    EXPECT_TRUE(isShown(dock, "buttonClose"));
    EXPECT_FALSE(isShown(dock, "buttonOpening"));
    EXPECT_FALSE(spinnerShown(bar));
    EXPECT_TRUE(bar.actions().front()->isEnabled());
    EXPECT_TRUE(portButton(bar, "Slow")->isChecked());
    EXPECT_TRUE(dialogs.dialogs().empty());
}

// Started from the dock, the open holds the tool bar's buttons just as well.
TEST_F(OpenUnderWay, AnOpenFromTheDockHoldsTheToolBar)
{
    ASSERT_TRUE(choosePort(dock, "Slow"));
    slow->holdOpen();
    dockChild<QPushButton>(dock, "buttonOpen")->click();
    ASSERT_TRUE(waitUntil([&] { return slow->isOpenHeld(); }));
    EXPECT_TRUE(spinnerShown(bar));
    EXPECT_FALSE(portButton(bar, "Slow")->isEnabled());
    slow->releaseOpen();
    ASSERT_TRUE(waitUntil([&] { return dock.isEnabled(); }));
    EXPECT_TRUE(portButton(bar, "Slow")->isEnabled());
    EXPECT_TRUE(portButton(bar, "Slow")->isChecked());
}

// A scan asked for while an open runs (the bar's first scan comes on its own timer) leaves the
// open alone: the GUI thread does not wait for it, and the port it opens stays open.
TEST_F(OpenUnderWay, AScanAskedForDuringAnOpenLeavesItsPortAlone)
{
    QSignalSpy scanStarted(&manager, &qcl::MultiAccessPortManager::scanStarted);
    slow->holdOpen();
    portButton(bar, "Slow")->trigger();
    ASSERT_TRUE(waitUntil([&] { return slow->isOpenHeld(); }));
    manager.scan();
    EXPECT_TRUE(slow->isOpenHeld()) << "the scan waited for the open";
    EXPECT_TRUE(scanStarted.isEmpty());

    slow->releaseOpen();
    ASSERT_TRUE(waitUntil([&] { return dock.isEnabled(); }));
    EXPECT_TRUE(manager.isOpen(slowId));
    EXPECT_TRUE(portButton(bar, "Slow")->isChecked());
}

// The same failure, from the tool bar and from the dock: one box each, the same box, which comes
// when both show the open's end.
TEST_F(OpenUnderWay, TheSameFailureGivesTheSameBoxFromTheToolBarAndTheDock)
{
    dialogs.shownEnd = [this] {
        return dock.isEnabled() && !isShown(dock, "buttonOpening") && !spinnerShown(bar) &&
               portButton(bar, "Slow")->isEnabled();
    };
    slow->setOpenFailure(Poco::Exception("no interface"));
    portButton(bar, "Slow")->trigger();
    ASSERT_TRUE(waitUntil([&] { return dialogs.dialogs().size() == 1 && dock.isEnabled(); }));
    EXPECT_FALSE(portButton(bar, "Slow")->isChecked());

    ASSERT_TRUE(choosePort(dock, "Slow"));
    dockChild<QPushButton>(dock, "buttonOpen")->click();
    ASSERT_TRUE(waitUntil([&] { return dialogs.dialogs().size() == 2 && dock.isEnabled(); }));
    const auto& fromBar = dialogs.dialogs()[0];
    const auto& fromDock = dialogs.dialogs()[1];
    EXPECT_EQ(fromBar.kind, "warning");
    EXPECT_EQ(fromBar.title, "Exception");
    EXPECT_EQ(fromBar.text.toStdString(), "Open port:\nException: no interface");
    EXPECT_EQ(fromDock.kind, fromBar.kind);
    EXPECT_EQ(fromDock.title, fromBar.title);
    EXPECT_EQ(fromDock.text, fromBar.text);
    EXPECT_EQ(dialogs.endShown, (std::vector<bool>{true, true}));
}

}  // namespace
