/*
 * Shows the progress bar over the covered widget for as long as an indication lives. The
 * constructor sets the wait cursor, stops the covered widget's painting and centres the bar on it.
 * The ProgressScope then feeds each report to show, and the destructor undoes each step, giving
 * the covered widget back its earlier update state.
 */
#include "core/BusyIndication.h"

#include <QApplication>
#include <QProgressBar>

#include <algorithm>

namespace qcl {

namespace {

constexpr int PerMille = 1000;
constexpr int MostWidth = 360;
constexpr int Margin = 10;

}  // namespace

QProgressBar* BusyIndication::makeBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("busyIndication"));
    bar->setAutoFillBackground(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->hide();
    return bar;
}

// Members are initialised in declaration order, so _scope, which comes last, is made after the
// bar, text and timer that its callback reads.
BusyIndication::BusyIndication(QProgressBar& bar, QWidget& covered, const QString& text)
    : _bar(bar),
      _covered(covered),
      _text(text),
      _coveredUpdates(covered.updatesEnabled()),
      _scope([this](qint64 done, qint64 total) { show(done, total); })
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    _running.start();
    _covered.setUpdatesEnabled(false);
    const QRect area(_covered.mapTo(_bar.parentWidget(), QPoint(0, 0)), _covered.size());
    // For example, a covered width of 500 gives min(360, 480) = 360 px, and a width of 200 gives
    // 180 px. Below 20 px the bar gets zero width.
    const int width = std::max(0, std::min(MostWidth, area.width() - 2 * Margin));
    const int height = _bar.sizeHint().height();
    _bar.setGeometry(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
    // The bar would paint itself as its value changes; it is painted here, when the moment is due.
    _bar.setUpdatesEnabled(false);
    show(0, 0);
    _bar.raise();
    _bar.show();
}

BusyIndication::~BusyIndication()
{
    _bar.hide();
    _bar.setUpdatesEnabled(true);
    _covered.setUpdatesEnabled(_coveredUpdates);
    QApplication::restoreOverrideCursor();
}

void BusyIndication::show(qint64 done, qint64 total)
{
    const qint64 elapsed = _running.elapsed();
    if (total > 0) {
        _bar.setRange(0, PerMille);
        // The result is in per mille: 250 done of 1000 gives 250, which the %p placeholder shows
        // as 25%. A done count past the total is capped at the total.
        _bar.setValue(static_cast<int>(std::min(done, total) * PerMille / total));
        _bar.setFormat(_text + QStringLiteral(" %p%"));
    } else {
        _bar.setRange(0, PerMille);
        _bar.setValue(0);
        _bar.setFormat(QStringLiteral("%1 %2 s").arg(_text).arg(elapsed / 1000));
    }
    // For example, a report at 350 ms paints because nothing was painted yet, and a report at 420
    // ms is skipped because only 70 ms have passed since.
    if (elapsed < MomentMs || (_paintedAt >= 0 && elapsed - _paintedAt < RepaintMs))
        return;
    _paintedAt = elapsed;
    _bar.setUpdatesEnabled(true);
    _bar.repaint();
    _bar.setUpdatesEnabled(false);
}

}  // namespace qcl
