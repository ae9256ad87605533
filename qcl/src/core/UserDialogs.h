// The one way the component library and the program ask the user something in a modal box, pick a
// file to save or set up a printer: warnings, information, questions, critical errors, the
// save-file dialog and the print dialog. Widgets
// call UserDialogs::instance(); tests install a recorder of their own with setInstance, which
// records title and text and answers without showing anything. GUI thread only.
#pragma once

#include <QMessageBox>
#include <QString>

class QPrinter;
class QWidget;

namespace qcl {

class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    virtual QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    virtual QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    virtual QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No),
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    virtual QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // The chosen file name, empty when the user cancelled.
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& proposedName,
                                    const QString& filter);
    // Shows the print dialog for the printer; true when the user accepted it.
    virtual bool setUpPrinter(QWidget* parent, QPrinter& printer);

    // The dialogs in use: the standard Qt ones unless a replacement is installed.
    static UserDialogs& instance();
    // Installs a replacement (not owned); nullptr goes back to the standard dialogs.
    static void setInstance(UserDialogs* dialogs);
};

}  // namespace qcl
