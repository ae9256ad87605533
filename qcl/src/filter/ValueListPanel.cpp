/*
 * Builds the list panel the editors share. build creates the table on the given model, the Add and
 * Remove buttons and the Hex/Dec group, adds them to the caller's layout and returns the pointers.
 * The editor then calls finish with its value widget and connects the buttons itself.
 * removeCurrent deletes the view's current row through the model's virtual removeValueAt. The
 * widgets are parented to the owner or its group box, so the struct's pointers do not own them.
 */
#include "filter/ValueListPanel.h"

#include "filter/FormButtons.h"
#include "filter/ValueListModel.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qcl {

ValueListPanel ValueListPanel::build(QWidget* owner, QBoxLayout* layout, ValueListModelBase* model,
                                     const char* formName, const char* groupTitle, bool decFirst)
{
    // Using the form name as context makes the texts match the translations made for that form.
    auto text = [formName](const char* source) { return QCoreApplication::translate(formName, source); };
    ValueListPanel panel{};
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    panel.view = new QTableView(owner);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Vertical stretch 1 gives the table the height the form has to spare.
    policy.setVerticalStretch(1);
    panel.view->setSizePolicy(policy);
    panel.view->setModel(model);
    panel.view->horizontalHeader()->setStretchLastSection(true);
    panel.view->horizontalHeader()->setCascadingSectionResizes(true);
    // Rows are 20 pixels tall by default and never shorter.
    panel.view->verticalHeader()->setDefaultSectionSize(20);
    panel.view->verticalHeader()->setMinimumSectionSize(20);
    panel.view->verticalHeader()->setCascadingSectionResizes(true);
    row->addWidget(panel.view);

    panel.sideLayout = new QVBoxLayout;
    panel.sideLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    panel.buttonAdd = makeFormToolButton(owner, "buttonAdd", text("Add"), ":/images/add.png");
    panel.buttonRemove = makeFormToolButton(owner, "buttonRemove", text("Remove"), ":/images/delete.png");
    buttons->addWidget(panel.buttonAdd);
    buttons->addWidget(panel.buttonRemove);
    buttons->addStretch();
    panel.sideLayout->addLayout(buttons);

    panel.groupBox = new QGroupBox(text(groupTitle), owner);
    panel.groupBox->setObjectName(QStringLiteral("groupBox"));
    panel.groupLayout = new QVBoxLayout(panel.groupBox);
    panel.groupLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    panel.radioHex = new QRadioButton(text("Hex"), panel.groupBox);
    panel.radioHex->setObjectName(QStringLiteral("radioHex"));
    panel.radioDec = new QRadioButton(text("Dec"), panel.groupBox);
    panel.radioDec->setObjectName(QStringLiteral("radioDec"));
    // Dec starts checked whatever decFirst is; decFirst only sets the order of the two buttons in
    // the row.
    panel.radioDec->setChecked(true);
    panel.sideLayout->addWidget(panel.groupBox);
    row->addLayout(panel.sideLayout);
    layout->addLayout(row);

    // The Hex/Dec row is the group's only item at this point, so finish's insert at index 0 puts
    // the value widget above it.
    auto* radios = new QHBoxLayout;
    radios->setObjectName(QStringLiteral("horizontalLayout_3"));
    radios->addWidget(decFirst ? panel.radioDec : panel.radioHex);
    radios->addWidget(decFirst ? panel.radioHex : panel.radioDec);
    radios->addStretch();
    panel.groupLayout->addLayout(radios);
    return panel;
}

void ValueListPanel::finish(QWidget* valueWidget) const
{
    // Call this after build. The spacer that closes the side column keeps the buttons and the
    // group at its top.
    groupLayout->insertWidget(0, valueWidget);
    sideLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void ValueListPanel::removeCurrent(ValueListModelBase* model) const
{
    const QModelIndex current = view->currentIndex();
    if (current.isValid())
        model->removeValueAt(current.row());
    // The current index is read again after the removal, so removing the last row disables Remove.
    buttonRemove->setEnabled(view->currentIndex().isValid());
}

}  // namespace qcl
