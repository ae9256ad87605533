/*
 * Wraps a dock page in a frameless, resizable scroll area whose minimum size follows the page but
 * is capped by the room it is given.
 */
#include "app/DockScroller.h"

namespace talvo {

DockScroller::DockScroller(QWidget* page)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setWidget(page);
}

void DockScroller::setRoom(const QSize& room)
{
    if (room == _room)
        return;
    _room = room;
    updateGeometry();
}

QSize DockScroller::minimumSizeHint() const
{
    const QWidget* page = widget();
    if (!page)
        return QScrollArea::minimumSizeHint();
    const QSize whole = page->minimumSizeHint().expandedTo(page->minimumSize());
    // For example, a page needing 900x300 in a room of 600x400 asks for 600x300, and never less
    // than the scroll area's own minimum.
    return whole.boundedTo(_room).expandedTo(QScrollArea::minimumSizeHint());
}

}  // namespace talvo
