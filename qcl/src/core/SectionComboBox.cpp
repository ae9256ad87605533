/*
 * Adds bold section headers to a combo box's list and picks its first ordinary entry; headers and
 * separators are told apart from entries by a marker text in Qt::AccessibleDescriptionRole.
 */
#include "core/SectionComboBox.h"

#include <QStandardItem>
#include <QStandardItemModel>

namespace qcl {

namespace {

const QString kSection = QStringLiteral("section");
const QString kSeparator = QStringLiteral("separator");

}  // namespace

SectionComboBox::SectionComboBox(QWidget* parent) : QComboBox(parent)
{
}

void SectionComboBox::addSection(const QString& text)
{
    auto* item = new QStandardItem(text);
    // Without the selectable and enabled flags the header cannot be chosen from the list.
    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    item->setData(kSection, Qt::AccessibleDescriptionRole);
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    // Appends to the combo box's own model, which must still be the default QStandardItemModel for
    // this cast to hold.
    static_cast<QStandardItemModel*>(model())->appendRow(item);
}

void SectionComboBox::addSeparator()
{
    insertSeparator(count());
}

void SectionComboBox::selectFirstItem()
{
    for (int i = 0; i < count(); ++i) {
        const QString kind = itemData(i, Qt::AccessibleDescriptionRole).toString();
        // kSeparator matches the marker QComboBox::insertSeparator stores, so headers and
        // separators are both skipped.
        if (kind != kSection && kind != kSeparator) {
            setCurrentIndex(i);
            return;
        }
    }
    setCurrentIndex(-1);
}

}  // namespace qcl
