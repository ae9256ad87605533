/*
 * Builds the main window's widget tree in code: a central widget holding a vertical stack of four
 * group boxes, which are the module-address row, the authorisation row, the production-key grid
 * and the properties area with its command row, device row and table. Small helpers create each
 * layout or widget, name it, apply the shared spacing and parent it, so setupUi only has to
 * arrange them. setupUi assigns every member, then calls retranslateUi to fill in the texts, then
 * connects slots by object name. The names given here are therefore the ones slot matching sees.
 */
#include "app/MainWindowForm.h"

#include "core/ActionButton.h"
#include "core/KeyEdit.h"
#include "core/KnxAddressSmallWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

namespace Ui {

namespace {

// Spacing goes on every layout makeLayout creates, but Margin goes only where withMargins asks for
// it, so nested rows sit flush inside their margined outer layout.
constexpr int Spacing = 6;
constexpr int Margin = 11;

template <class Layout>
Layout* makeLayout(const char* name, QWidget* owner = nullptr, bool withMargins = false)
{
    // With a non-null owner, Qt's constructor installs the layout on that widget. Layouts made
    // without one are owned only once a parent layout takes them through addLayout.
    auto* layout = new Layout(owner);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(Spacing);
    if (withMargins)
        layout->setContentsMargins(Margin, Margin, Margin, Margin);
    return layout;
}

template <class Widget>
Widget* makeWidget(const char* name, QWidget* parent)
{
    // Qt's object tree gives the widget to its parent, so nothing here is deleted by hand. The
    // object name is what connectSlotsByName matches on_<name>_<signal> slots against.
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A group box whose outer layout holds one row.
QHBoxLayout* rowOf(QGroupBox* group, const char* outerName, const char* rowName, bool outerVertical)
{
    // The row is created without an owner. Only the outer layout, vertical or horizontal as
    // outerVertical picks, goes onto the group box with margins, and the row is nested in it.
    // Callers add only to the returned row.
    auto* row = makeLayout<QHBoxLayout>(rowName);
    if (outerVertical)
        makeLayout<QVBoxLayout>(outerName, group, true)->addLayout(row);
    else
        makeLayout<QHBoxLayout>(outerName, group, true)->addLayout(row);
    return row;
}

QSpacerItem* horizontalSpacer(int width)
{
    // The spacer expands horizontally from the given preferred width. Added last in a row, it
    // takes up the spare width so the widgets before it stay left-aligned.
    return new QSpacerItem(width, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// A key field as wide as its bytes need.
qcl::KeyEdit* keyEdit(const char* name, int byteCount, QWidget* parent, bool enabled)
{
    // A fixed size policy keeps the edit at its size hint, which is why its width follows
    // byteCount and does not stretch with the window.
    auto* edit = new qcl::KeyEdit(byteCount, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEnabled(enabled);
    edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return edit;
}

}  // namespace

void MainWindow::setupUi(QMainWindow* window)
{
    // An object name the window already has is kept; the default is set only when the name is
    // empty.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(1165, 483);
    window->setWindowIcon(QIcon(QStringLiteral(":/images/Talvo.ico")));
    window->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    window->setAutoFillBackground(false);

    // Every widget below is parented to centralWidget or to a group box inside it, and
    // setCentralWidget hands that whole tree to the window.
    centralWidget = makeWidget<QWidget>("centralWidget", window);
    verticalLayout = makeLayout<QVBoxLayout>("verticalLayout", centralWidget, true);

    remoteDeviceAddress = makeWidget<QGroupBox>("remoteDeviceAddress", centralWidget);
    QHBoxLayout* addressRow = rowOf(remoteDeviceAddress, "verticalLayout_3", "horizontalLayout_2", true);
    editIndividualAddress = makeWidget<qcl::IndividualAddressSmallWidget>("editIndividualAddress", remoteDeviceAddress);
    editIndividualAddress->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    editIndividualAddress->setMinimumSize(80, 25);
    addressRow->addWidget(editIndividualAddress);
    comboAddressFormat = makeWidget<QComboBox>("comboAddressFormat", remoteDeviceAddress);
    addressRow->addWidget(comboAddressFormat);
    readIndividualAddress = makeWidget<QPushButton>("readIndividualAddress", remoteDeviceAddress);
    // With autoDefault set, the button becomes the default button while it has focus, so Enter
    // presses it.
    readIndividualAddress->setAutoDefault(true);
    addressRow->addWidget(readIndividualAddress);
    addressRow->addItem(horizontalSpacer(40));
    verticalLayout->addWidget(remoteDeviceAddress);

    groupBox = makeWidget<QGroupBox>("groupBox", centralWidget);
    QHBoxLayout* authorizeRow = rowOf(groupBox, "horizontalLayout_5", "horizontalLayout_4", false);
    useAuthorize = makeWidget<QCheckBox>("useAuthorize", groupBox);
    authorizeRow->addWidget(useAuthorize);
    // Both 4-byte key edits and the writeNewKey box start disabled, so useAuthorize is the only
    // enabled control in this row when the window opens.
    authorizeKey = keyEdit("authorizeKey", 4, groupBox, false);
    authorizeRow->addWidget(authorizeKey);
    writeNewKey = makeWidget<QCheckBox>("writeNewKey", groupBox);
    writeNewKey->setEnabled(false);
    authorizeRow->addWidget(writeNewKey);
    newKey = keyEdit("newKey", 4, groupBox, false);
    authorizeRow->addWidget(newKey);
    authorizeRow->addItem(horizontalSpacer(40));
    verticalLayout->addWidget(groupBox);

    // The two production keys one above the other: side by side their 32 pairs would make the
    // window wider than a small screen leaves beside a dock.
    groupBox_2 = makeWidget<QGroupBox>("groupBox_2", centralWidget);
    // In the grid, row 0 leaves column 0 empty so that both 16-byte edits line up in column 1. The
    // new-key checkbox sits in row 1, column 0.
    auto* productionKeys = makeLayout<QGridLayout>("gridLayout", groupBox_2, true);
    authorizeKeyOemProd = keyEdit("authorizeKeyOemProd", 16, groupBox_2, true);
    productionKeys->addWidget(authorizeKeyOemProd, 0, 1);
    writeNewKeyOemProd = makeWidget<QCheckBox>("writeNewKeyOemProd", groupBox_2);
    productionKeys->addWidget(writeNewKeyOemProd, 1, 0);
    newKeyOemProd = keyEdit("newKeyOemProd", 16, groupBox_2, false);
    productionKeys->addWidget(newKeyOemProd, 1, 1);
    // This spacer spans both rows in column 2 and pushes the key edits to the left. A preferred
    // width of 0 still expands.
    productionKeys->addItem(horizontalSpacer(0), 0, 2, 2, 1);
    verticalLayout->addWidget(groupBox_2);

    properties = makeWidget<QGroupBox>("properties", centralWidget);
    auto* propertiesLayout = makeLayout<QVBoxLayout>("verticalLayout_2", properties, true);
    // The command row has no owner until addLayout nests it in propertiesLayout further down.
    auto* commandRow = makeLayout<QHBoxLayout>("horizontalLayout");
    read = makeWidget<qcl::ActionButton>("read", properties);
    read->setAutoDefault(true);
    // Read and Write share a minimum width of 162, so the two buttons are drawn equally wide.
    // Write starts disabled.
    read->setMinimumWidth(162);
    commandRow->addWidget(read);
    write = makeWidget<qcl::ActionButton>("write", properties);
    write->setAutoDefault(true);
    write->setMinimumWidth(162);
    write->setEnabled(false);
    commandRow->addWidget(write);
    label_2 = makeWidget<QLabel>("label_2", properties);
    commandRow->addWidget(label_2);
    editLogFolder = makeWidget<QLineEdit>("editLogFolder", properties);
    editLogFolder->setReadOnly(true);
    // The read-only log-folder field expands to fill the row, while the browse button beside it is
    // capped at 25 pixels wide.
    editLogFolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    commandRow->addWidget(editLogFolder);
    buttonLogFolder = makeWidget<QPushButton>("buttonLogFolder", properties);
    buttonLogFolder->setMaximumWidth(25);
    commandRow->addWidget(buttonLogFolder);
    propertiesLayout->addLayout(commandRow);
    auto* deviceRow = makeLayout<QHBoxLayout>("horizontalLayout_3");
    label = makeWidget<QLabel>("label", properties);
    deviceRow->addWidget(label);
    editDeviceName = makeWidget<QLineEdit>("editDeviceName", properties);
    editDeviceName->setReadOnly(true);
    deviceRow->addWidget(editDeviceName);
    propertiesLayout->addLayout(deviceRow);
    tableView = makeWidget<QTableView>("tableView", properties);
    // The table allows a single selection, lets Tab move between cells, and keeps each column at
    // least 30 pixels wide.
    tableView->setTabKeyNavigation(true);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->horizontalHeader()->setMinimumSectionSize(30);
    propertiesLayout->addWidget(tableView);
    verticalLayout->addWidget(properties);

    window->setCentralWidget(centralWidget);
    // retranslateUi runs after every member is assigned, and connectSlotsByName runs last so that
    // every named child already exists when slots are matched.
    retranslateUi(window);
    QMetaObject::connectSlotsByName(window);
}

void MainWindow::retranslateUi(QMainWindow* window)
{
    // This must only run after setupUi, because every member it writes starts out null. The texts
    // go through the QMainWindow translation context, except the "..." of the browse button, which
    // is a literal.
    window->setWindowTitle(QMainWindow::tr("Talvo - Customize Tool for KIVO Module"));
    remoteDeviceAddress->setTitle(QMainWindow::tr("KIVO Module Address"));
    readIndividualAddress->setText(QMainWindow::tr("Read ProgMode"));
    groupBox->setTitle(QMainWindow::tr("Authorize Properties (not for 5B0.1)"));
    useAuthorize->setText(QMainWindow::tr("Use authorize"));
    writeNewKey->setText(QMainWindow::tr("Write new Key"));
    groupBox_2->setTitle(QMainWindow::tr("Authorize OEM Production"));
    writeNewKeyOemProd->setText(QMainWindow::tr("Write new Key"));
    properties->setTitle(QMainWindow::tr("Properties"));
    label_2->setText(QMainWindow::tr("Log folder:"));
    buttonLogFolder->setText(QStringLiteral("..."));
    label->setText(QMainWindow::tr("Device"));
}

}  // namespace Ui
