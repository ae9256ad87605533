#include "core/KeyEdit.h"

#include "core/UserDialogs.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>

namespace qcl {

namespace {

constexpr int IconSize = 16;

// An open eye (show the key) or a struck-through one (hide it), drawn for the field's button.
QIcon eyeIcon(bool struck)
{
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(64, 64, 64);
    painter.setPen(QPen(ink, 1.4));
    QPainterPath outline;
    outline.moveTo(1.5, 8);
    outline.quadTo(8, 1.5, 14.5, 8);
    outline.quadTo(8, 14.5, 1.5, 8);
    painter.drawPath(outline);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(8, 8), 2.3, 2.3);
    if (struck)
        painter.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    return QIcon(pixmap);
}

}  // namespace

KeyEdit::KeyEdit(int byteCount, QWidget* parent) : HexLineEdit(parent), _reveal(new QAction(this))
{
    // A short entry stays short, never filled with zeros.
    setWholeEntry(true);
    // Masked with stars, which are narrower than the digits, so that the masked key fits too.
    setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    setByteCount(byteCount);
    setLiveUpdate(false);
    _reveal->setCheckable(true);
    addAction(_reveal, QLineEdit::TrailingPosition);
    connect(_reveal, &QAction::toggled, this, &KeyEdit::setRevealed);
    setRevealed(false);
}

void KeyEdit::setRevealed(bool revealed)
{
    setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    const QSignalBlocker blocker(_reveal);
    _reveal->setChecked(revealed);
    _reveal->setIcon(eyeIcon(revealed));
    _reveal->setToolTip(revealed ? tr("Hide the key") : tr("Show the key"));
}

QSize KeyEdit::sizeHint() const
{
    // Every pair and the blanks between them, shown or masked, the button and the frame.
    QString pairs = QStringLiteral("DD");
    for (int i = 1; i < byteCount(); ++i)
        pairs += QStringLiteral(" DD");
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QString masked(pairs.size(), QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, this)));
    const int textWidth = qMax(fontMetrics().horizontalAdvance(pairs), fontMetrics().horizontalAdvance(masked));
    const QMargins margins = textMargins();
    const int width = textWidth + margins.left() + margins.right() + IconSize + 12;
    const QSize text(width, HexLineEdit::sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this).expandedTo(text);
}

QSize KeyEdit::minimumSizeHint() const
{
    return QSize(sizeHint().width(), HexLineEdit::minimumSizeHint().height());
}

void KeyEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        refuseShortEntry();
    HexLineEdit::keyPressEvent(event);
}

void KeyEdit::focusOutEvent(QFocusEvent* event)
{
    refuseShortEntry();
    HexLineEdit::focusOutEvent(event);
}

bool KeyEdit::refuseShortEntry()
{
    if (isComplete())
        return false;
    showBytes();
    const QString message = tr("A key of %1 bytes needs all its %2 hex digits; the entry was not taken "
                               "and the key stays as it was.")
                                .arg(byteCount())
                                .arg(2 * byteCount());
    emit entryRefused(message);
    // Shown from the event queue: a box opened while the focus leaves the field would take the focus
    // in the middle of that change.
    QMetaObject::invokeMethod(
        this, [this, message] { UserDialogs::instance().warning(this, tr("Key"), message); }, Qt::QueuedConnection);
    return true;
}

}  // namespace qcl
