#include "core/AboutDialog.h"

#include "ui_AboutDialog.h"

#include <QCoreApplication>
#include <QPixmap>

namespace qcl {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), _ui(std::make_unique<Ui::AboutDialog>())
{
    _ui->setupUi(this);
    // Takes the "?" button out of the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    _ui->labelVersion->setText(
        tr("Version: %1 (%2)").arg(QCoreApplication::applicationVersion(), QStringLiteral(__DATE__)));
    _ui->labelCopyright->setText(tr("Copyright (c) %1. All rights reserved.").arg(QCoreApplication::organizationName()));
    // Height and minimum height are both set to 197, so the dialog opens at its smallest height;
    // the width is left as it is.
    setMinimumHeight(197);
    resize(width(), 197);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::setText(const QString& description)
{
    // The organisation domain fills %4 twice: once as the link target and once as the visible link
    // text.
    _ui->labelProgramInfo->setText(
        tr("<html><head/><body><p><span style=\" font-size:12pt; font-weight:600;\">%1</span></p><p>%2<br/></p>"
           "<p>%3</p><p><a href=\"%4\"><span style=\" text-decoration: underline; color:#0000ff;\">%4</span></a>"
           "</p></body></html>")
            .arg(QCoreApplication::applicationName(), description, QCoreApplication::organizationName(),
                 QCoreApplication::organizationDomain()));
}

void AboutDialog::setLogo(const QString& resourcePath)
{
    const QPixmap logo(resourcePath);
    _ui->labelIcon->setPixmap(logo.scaled(80, 80, Qt::KeepAspectRatio, Qt::FastTransformation));
}

}  // namespace qcl
