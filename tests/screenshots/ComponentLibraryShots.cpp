// The component library's dialogs, converter and log views.
#include "Screenshot.h"

#include "core/AboutDialog.h"
#include "core/FDSKConverterView.h"
#include "core/LogView.h"
#include "core/LoggerPage.h"
#include "core/ToolDialog.h"

#include <Poco/Logger.h>

#include <QCoreApplication>
#include <QStandardItemModel>

TALVO_SCREENSHOT(fdsk_converter)
{
    auto* dialog = new qcl::ToolDialog;
    dialog->setWindowTitle(QStringLiteral("FDSK <->QR Code Converter"));
    dialog->setWidget(new qcl::FDSKConverterView(dialog));
    return dialog;
}

TALVO_SCREENSHOT(about_box)
{
    QCoreApplication::setApplicationName(QStringLiteral("Talvo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.2.1"));
    QCoreApplication::setOrganizationName(QStringLiteral("Talvo Project"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("talvo.example.org"));
    auto* about = new qcl::AboutDialog;
    about->setLogo(QStringLiteral(":/images/knx_kivo_usb.png"));
    about->setText(QStringLiteral("Tool to config KNX device data. For devices based on KNX KIVO Modules 5Ax, 5Bx."));
    return about;
}

TALVO_SCREENSHOT(logger_page)
{
    auto* page = new qcl::LoggerPage;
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
    auto* model = new QStandardItemModel(0, 5, view);
    model->setHorizontalHeaderLabels({"#", "Time", "Source", "Destination", "Service"});
    const char* services[] = {"A_GroupValue_Write", "A_PropertyValue_Read", "A_PropertyValue_Response", "T_Ack"};
    for (int row = 0; row < 40; ++row) {
        model->appendRow({new QStandardItem(QString::number(row + 1)),
                          new QStandardItem(QStringLiteral("12:00:%1.%2").arg(row / 4, 2, 10, QLatin1Char('0')).arg(row * 25 % 1000, 3, 10, QLatin1Char('0'))),
                          new QStandardItem(QStringLiteral("1.1.%1").arg(row % 7 + 1)),
                          new QStandardItem(QStringLiteral("0/0/%1").arg(row % 5 + 1)),
                          new QStandardItem(QString::fromLatin1(services[row % 4]))});
    }
    view->setModel(model);
    view->resize(640, 300);
    view->setAutoScroll(true);
    view->scrollToBottom();
    view->selectRow(38);
    return view;
}
