// BusyIndication: while it lives, the wait cursor and, over a widget, a bar with the text of a long
// operation of the GUI thread and how far it is (Progress.h). The thread runs no events during the
// operation (its objects are mid-change), so the bar paints itself: once the operation has taken
// longer than a moment, then as it advances; a short operation never shows it. Meanwhile the covered
// widget paints nothing, as it may show what the operation is changing, and the bar is opaque:
// painting it paints nothing else. The bar is the caller's, a hidden child of a widget that holds
// the covered one. GUI thread.
#pragma once

#include "core/Progress.h"

#include <QElapsedTimer>
#include <QString>

class QProgressBar;
class QWidget;

namespace qcl {

class BusyIndication
{
public:
    // The bar is first painted once the operation has taken this long, then at most this often.
    static constexpr qint64 MomentMs = 300;
    static constexpr qint64 RepaintMs = 100;

    BusyIndication(QProgressBar& bar, QWidget& covered, const QString& text);
    BusyIndication(const BusyIndication&) = delete;
    BusyIndication& operator=(const BusyIndication&) = delete;
    ~BusyIndication();

    // Makes a bar for indications over the widget's children: hidden, opaque, with the name
    // "busyIndication".
    static QProgressBar* makeBar(QWidget* parent);

private:
    void show(qint64 done, qint64 total);

    QProgressBar& _bar;
    QWidget& _covered;
    const QString _text;
    const bool _coveredUpdates;
    QElapsedTimer _running;
    qint64 _paintedAt = -1;
    ProgressScope _scope;
};

}  // namespace qcl
