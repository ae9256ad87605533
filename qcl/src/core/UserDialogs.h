// The one way the component library and the program ask the user something in a modal box, pick a
// file or folder, have a line of text entered, run a modal dialog of their own (the about box), set
// up a printer or hand a file to the desktop: warnings, information, questions, critical errors,
// boxes with an informative text or a check box, the save-file and folder dialogs, the line entry,
// modal dialogs, the print dialog and the desktop's opener. Widgets call UserDialogs::instance();
// tests install a recorder of their own with setInstance, which records title and text and answers
// without showing anything. GUI thread only.
#pragma once

#include <QMap>
#include <QMessageBox>
#include <QString>

class QDialog;
class QUrl;
class QPrinter;
class QWidget;

namespace qcl {

// A box beyond the plain ones: an informative text under the text, a chosen icon, an optional
// check box (empty checkBoxText: none) and texts of its own for standard buttons (a Save button
// that reads "Export", say; the button keeps its role, so Escape still picks Cancel).
struct MessageBoxRequest
{
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString checkBoxText;
    QMap<QMessageBox::StandardButton, QString> buttonTexts;
};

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
    // A line entered by the user in a box with the label, starting from text; true when the user
    // accepted it (into text), false when they cancelled (text unchanged).
    virtual bool getText(QWidget* parent, const QString& title, const QString& label, QString& text);
    // The chosen folder, empty when the user cancelled.
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory);
    // The button pressed; with a check box its final state goes to checkBoxChecked (when given).
    virtual QMessageBox::StandardButton ask(const MessageBoxRequest& request, bool* checkBoxChecked = nullptr);
    // Runs the dialog modally; its result code.
    virtual int exec(QDialog& dialog);
    // Opens the URL with the desktop's default program; false when none could be started.
    virtual bool openUrl(const QUrl& url);
    // Shows the print dialog for the printer; true when the user accepted it.
    virtual bool setUpPrinter(QWidget* parent, QPrinter& printer);

    // The dialogs in use: the standard Qt ones unless a replacement is installed.
    static UserDialogs& instance();
    // Installs a replacement (not owned); nullptr goes back to the standard dialogs.
    static void setInstance(UserDialogs* dialogs);
};

}  // namespace qcl
