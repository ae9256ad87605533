/*
 * Hosts one widget in a margin-less layout and copies its size policy and limits to the dialog;
 * closing the dialog asks the widget first.
 */
#include "core/ToolDialog.h"

#include <QHBoxLayout>

namespace qcl {

namespace {

bool limitsSize(QSizePolicy::Policy policy)
{
    return policy == QSizePolicy::Fixed || policy == QSizePolicy::Maximum;
}

}  // namespace

ToolDialog::ToolDialog(QWidget* parent) : QDialog(parent), _layout(new QHBoxLayout(this))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    _layout->setContentsMargins(0, 0, 0, 0);
}

void ToolDialog::setWidget(QWidget* widget)
{
    if (_widget)
        _layout->removeWidget(_widget);
    _widget = widget;
    if (!widget)
        return;
    _layout->addWidget(widget);
    const QSizePolicy policy = widget->sizePolicy();
    setSizePolicy(policy);
    setMinimumSize(widget->minimumSize());
    setMaximumSize(widget->maximumSize());
    // A Fixed or Maximum policy never grows past the size hint, so the dialog is capped there,
    // e.g. a hint 400 wide gives a maximum width of 400.
    if (limitsSize(policy.horizontalPolicy()))
        setMaximumWidth(widget->sizeHint().width());
    if (limitsSize(policy.verticalPolicy()))
        setMaximumHeight(widget->sizeHint().height());
}

void ToolDialog::done(int result)
{
    // A widget whose close is refused (its close event ignored) keeps the dialog open, whatever
    // the result.
    if (_widget && !_widget->close())
        return;
    QDialog::done(result);
}

}  // namespace qcl
