/*
 * Makes an auto-raised tool button with its text beside an icon loaded from the given Latin-1
 * path, ready to be put into a filter form's layout.
 */
#include "filter/FormButtons.h"

#include <QIcon>
#include <QToolButton>

namespace qcl {

QToolButton* makeFormToolButton(QWidget* parent, const char* objectName, const QString& text, const char* icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(text);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

}  // namespace qcl
