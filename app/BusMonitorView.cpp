/*
 * Makes the page of the bus-monitor dock, or whatever the maker set in its place makes. The maker
 * lives in a function-local static, so it exists from its first use on.
 */
#include "app/BusMonitorView.h"

#include "vormek/access/busmonitor/BusMonitorPage.h"

#include <memory>

namespace talvo {
namespace {

BusMonitorViewMaker& replacedMaker()
{
    static BusMonitorViewMaker maker;
    return maker;
}

QWidget* makeBusMonitorPage()
{
    auto page = std::make_unique<qcl::BusMonitorPage>();
    page->newDocument();
    page->setSaveButtonsVisible(true);
    return page.release();
}

}  // namespace

QWidget* createBusMonitorView()
{
    // An empty maker, which is what the static starts as, falls through to the real page.
    if (replacedMaker())
        return replacedMaker()();
    return makeBusMonitorPage();
}

void setBusMonitorViewMaker(BusMonitorViewMaker maker)
{
    replacedMaker() = std::move(maker);
}

}  // namespace talvo
