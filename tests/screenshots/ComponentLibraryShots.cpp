// The component library's dialogs, converter, log views and small editors.
#include "Screenshot.h"

#include "core/AboutDialog.h"
#include "core/ActionButton.h"
#include "core/ByteArrayEdit.h"
#include "core/FDSKConverterView.h"
#include "core/HexLineEdit.h"
#include "core/LogView.h"
#include "core/LoggerPage.h"
#include "core/ModedKnxAddressWidget.h"
#include "core/ModedSpinBox.h"
#include "core/SectionComboBox.h"
#include "core/ToolDialog.h"
#include "core/UIntSpinBox.h"

#include <Poco/Logger.h>

#include <QAction>
#include <QCoreApplication>
#include <QFormLayout>
#include <QStandardItemModel>

// The converter dialog as it opens, with nothing typed; the view is parented to the dialog, which
// then shows it as its widget.
TALVO_SCREENSHOT(fdsk_converter)
{
    auto* dialog = new qcl::ToolDialog;
    dialog->setWindowTitle(QStringLiteral("FDSK <->QR Code Converter"));
    dialog->setWidget(new qcl::FDSKConverterView(dialog));
    return dialog;
}

// The converter refusing an FDSK of which only the first pair was typed.
TALVO_SCREENSHOT(fdsk_converter_short_fdsk)
{
    auto* dialog = new qcl::ToolDialog;
    dialog->setWindowTitle(QStringLiteral("FDSK <->QR Code Converter"));
    auto* view = new qcl::FDSKConverterView(dialog);
    dialog->setWidget(view);
    auto* fdsk = view->findChild<qcl::HexLineEdit*>(QStringLiteral("editFDSK"));
    // Selecting everything first makes the insert replace whatever the field holds, so its text
    // ends as just the two digits "0A".
    fdsk->selectAll();
    fdsk->insert(QStringLiteral("0A"));
    return dialog;
}

TALVO_SCREENSHOT(about_box)
{
    // These four are process-wide application settings; they are set before the dialog is built
    // and stay set after it goes.
    QCoreApplication::setApplicationName(QStringLiteral("Talvo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.2.1"));
    QCoreApplication::setOrganizationName(QStringLiteral("Talvo Project"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("talvo.example.org"));
    auto* about = new qcl::AboutDialog;
    // The logo is read from a Qt resource path, as the ":/" prefix shows.
    about->setLogo(QStringLiteral(":/images/knx_kivo_usb.png"));
    about->setText(QStringLiteral("Tool to config KNX device data. For devices based on KNX KIVO Modules 5Ax, 5Bx."));
    return about;
}

TALVO_SCREENSHOT(logger_page)
{
    auto* page = new qcl::LoggerPage;
    // Poco hands out the one logger of this name and creates it on first use; the page already
    // exists when the four messages, at the information, warning and error levels, are logged
    // through it.
    Poco::Logger& logger = Poco::Logger::get("qcl.Screenshot");
    logger.information("Port scan started");
    logger.warning("Interface answered late");
    logger.error("Telegram timeout: no confirmation");
    logger.information("Port opened");
    return page;
}

TALVO_SCREENSHOT(log_view)
{
    auto* view = new qcl::LogView;
    // The model starts with five columns and no rows, and is parented to the view, so it goes with
    // the view.
    auto* model = new QStandardItemModel(0, 5, view);
    model->setHorizontalHeaderLabels({"#", "Time", "Source", "Destination", "Service"});
    const char* services[] = {"A_GroupValue_Write", "A_PropertyValue_Read", "A_PropertyValue_Response", "T_Ack"};
    for (int row = 0; row < 40; ++row) {
        // Each row's time comes from its index: row 5 gives 12:00:01.125 (5 / 4 = 1, padded to two
        // digits; 5 * 25 % 1000 = 125, padded to three) and row 39 gives 12:00:09.975. Sources
        // cycle through 1.1.1 to 1.1.7, destinations through 0/0/1 to 0/0/5.
        model->appendRow({new QStandardItem(QString::number(row + 1)),
                          new QStandardItem(QStringLiteral("12:00:%1.%2").arg(row / 4, 2, 10, QLatin1Char('0')).arg(row * 25 % 1000, 3, 10, QLatin1Char('0'))),
                          new QStandardItem(QStringLiteral("1.1.%1").arg(row % 7 + 1)),
                          new QStandardItem(QStringLiteral("0/0/%1").arg(row % 5 + 1)),
                          new QStandardItem(QString::fromLatin1(services[row % 4]))});
    }
    view->setModel(model);
    view->resize(640, 300);
    // With auto-scroll on and the view scrolled to its end, the last of the 40 rows are in sight;
    // row 38 is the second to last, numbered 39 in the first column.
    view->setAutoScroll(true);
    view->scrollToBottom();
    view->selectRow(38);
    return view;
}

TALVO_SCREENSHOT(small_editors)
{
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    auto* individual = new qcl::ModedKnxAddressWidget(form);
    individual->setAddress(0x1203);
    layout->addRow(QStringLiteral("Individual address"), individual);
    auto* group = new qcl::ModedKnxAddressWidget(form);
    group->setAddressType(1);
    group->setAddress(0x0A05);
    layout->addRow(QStringLiteral("Group address"), group);
    auto* hexAddress = new qcl::ModedKnxAddressWidget(form);
    hexAddress->setMode(1);
    hexAddress->setAddress(0xFFFE);
    layout->addRow(QStringLiteral("Address in hex"), hexAddress);
    // 4000000000 is beyond a signed 32-bit int (at most 2147483647), so the spin box is shown
    // holding a value from the upper part of the unsigned range.
    auto* number = new qcl::ModedSpinBox(form);
    number->setModes(qcl::UIntSpinBox::Decimal | qcl::UIntSpinBox::Hexadecimal | qcl::UIntSpinBox::Percent);
    number->setValue(4000000000u);
    layout->addRow(QStringLiteral("Unsigned value"), number);
    auto* bytes = new qcl::ByteArrayEdit(form);
    // Four bytes in an editor that takes up to eight.
    bytes->setMaximumLength(8);
    bytes->setBytes({0xDE, 0xAD, 0xBE, 0xEF});
    layout->addRow(QStringLiteral("Byte string"), bytes);
    auto* key = new qcl::HexLineEdit(form);
    key->setByteCount(4);
    key->setBytes({0x00, 0x00, 0x12, 0x34});
    layout->addRow(QStringLiteral("Key"), key);
    auto* sections = new qcl::SectionComboBox(form);
    sections->addSection(QStringLiteral("USB"));
    sections->addItem(QStringLiteral("KNX USB Interface"));
    sections->addSeparator();
    sections->addSection(QStringLiteral("KNXnet/IP"));
    sections->addItem(QStringLiteral("KNXnet/IP Tunneling"));
    sections->selectFirstItem();
    layout->addRow(QStringLiteral("Port"), sections);
    auto* read = new QAction(QStringLiteral("Read"), form);
    read->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    // Display of the shortcut is switched on before the action carrying Ctrl+R is set on the
    // button.
    auto* button = new qcl::ActionButton(form);
    button->setDisplayShortcut(true);
    button->setAction(read);
    layout->addRow(QString(), button);
    // The width is fixed at 420 and the height is just what the form's rows ask for.
    form->resize(420, form->sizeHint().height());
    return form;
}
