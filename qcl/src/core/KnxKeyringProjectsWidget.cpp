/*
 * Tracks which entry of the combo box is current and reports the id of a newly current entry, but
 * only when that entry's kind is a project; reading and setting the id both use the id role.
 */
#include "core/KnxKeyringProjectsWidget.h"

namespace qcl {

KnxKeyringProjectsWidget::KnxKeyringProjectsWidget(QWidget* parent) : QComboBox(parent)
{
    // The direct connection runs the slot inside setCurrentIndex, before that call returns.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &KnxKeyringProjectsWidget::onCurrentIndexChanged, Qt::DirectConnection);
}

KnxKeyringProjectsWidget::~KnxKeyringProjectsWidget() = default;

QString KnxKeyringProjectsWidget::currentKeyringId() const
{
    return currentIndex() == -1 ? QString() : currentData(IdRole).toString();
}

void KnxKeyringProjectsWidget::setCurrentKeyringId(const QString& id)
{
    const int index = findData(id, IdRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index != -1)
        setCurrentIndex(index);
}

void KnxKeyringProjectsWidget::onCurrentIndexChanged(int index)
{
    // Index -1 (an emptied box) and entries of any other kind emit nothing.
    if (index != -1 && currentData(KindRole).toUInt() == ProjectKind)
        emit currentKeyringChanged(currentData(IdRole).toString());
}

} // namespace qcl
