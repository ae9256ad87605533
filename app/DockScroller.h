// DockScroller: the scroll area in which each dock of the main window holds its page. It asks for the
// page's whole minimum size, but never for more than the room the window leaves it (setRoom): within
// that room the page is shown whole, beyond it the page scrolls, so that a wide page (the bus
// monitor's row of buttons and interfaces) does not push the window beyond its screen. The main
// window works out the rooms (MainWindowDocks.cpp). GUI thread only.
#pragma once

#include <QScrollArea>

namespace talvo {

class DockScroller : public QScrollArea
{
public:
    // Holds the page, which it owns from now on; the room is unbounded until set.
    explicit DockScroller(QWidget* page);

    void setRoom(const QSize& room);
    QSize room() const { return _room; }

    QSize minimumSizeHint() const override;

private:
    QSize _room{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
};

}  // namespace talvo
