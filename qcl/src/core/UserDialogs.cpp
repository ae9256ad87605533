#include "core/UserDialogs.h"

#include <QFileDialog>
#include <QPrintDialog>

namespace qcl {

namespace {

UserDialogs*& installed()
{
    static UserDialogs* dialogs = nullptr;
    return dialogs;
}

}  // namespace

QMessageBox::StandardButton UserDialogs::warning(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::warning(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton UserDialogs::information(QWidget* parent, const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::information(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton UserDialogs::question(QWidget* parent, const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton UserDialogs::critical(QWidget* parent, const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::critical(parent, title, text, buttons, defaultButton);
}

QString UserDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& proposedName,
                                     const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposedName, filter);
}

bool UserDialogs::setUpPrinter(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

UserDialogs& UserDialogs::instance()
{
    static UserDialogs standard;
    return installed() ? *installed() : standard;
}

void UserDialogs::setInstance(UserDialogs* dialogs)
{
    installed() = dialogs;
}

}  // namespace qcl
