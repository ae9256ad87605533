/*
 * Default implementations of the user dialogs forward to Qt's static dialog functions and
 * QDesktopServices; instance hands out either an installed replacement or a function-local
 * standard object. The replacement is looked up through installed() on every call, so setInstance
 * takes effect at once, also before the first use.
 */
#include "core/UserDialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QUrl>
#include <QPrintDialog>

namespace qcl {

namespace {

// A function-local static, so the slot exists, null, before any use.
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

// The entry is kept in a local and copied out only when the dialog was accepted.
bool UserDialogs::getText(QWidget* parent, const QString& title, const QString& label, QString& text)
{
    bool accepted = false;
    const QString entered = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &accepted);
    if (accepted)
        text = entered;
    return accepted;
}

QString UserDialogs::getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    return QFileDialog::getExistingDirectory(parent, caption, directory, QFileDialog::ShowDirsOnly);
}

QMessageBox::StandardButton UserDialogs::ask(const MessageBoxRequest& request, bool* checkBoxChecked)
{
    // Built on the stack so the box, and the check box it owns, go when ask returns.
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    box.setInformativeText(request.informativeText);
    box.setDefaultButton(request.defaultButton);
    // Texts for buttons the box lacks are skipped, since button() gives null for them.
    for (auto text = request.buttonTexts.begin(); text != request.buttonTexts.end(); ++text)
        if (QAbstractButton* button = box.button(text.key()))
            button->setText(text.value());
    // An empty checkBoxText adds no check box, and then checkBoxChecked is left untouched.
    if (!request.checkBoxText.isEmpty())
        box.setCheckBox(new QCheckBox(request.checkBoxText, &box));
    // With standard buttons exec returns the pressed StandardButton, renamed buttons included, as
    // changing the text keeps each button's role.
    const auto button = static_cast<QMessageBox::StandardButton>(box.exec());
    if (checkBoxChecked && box.checkBox())
        *checkBoxChecked = box.checkBox()->isChecked();
    return button;
}

int UserDialogs::exec(QDialog& dialog)
{
    return dialog.exec();
}

bool UserDialogs::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool UserDialogs::setUpPrinter(QWidget* parent, QPrinter& printer)
{
    // On acceptance the dialog writes the chosen settings into the printer itself.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

UserDialogs& UserDialogs::instance()
{
    static UserDialogs standard;
    // An installed replacement wins; the standard object is built on the first call either way.
    return installed() ? *installed() : standard;
}

void UserDialogs::setInstance(UserDialogs* dialogs)
{
    // Only the pointer is stored, so the caller keeps the replacement alive until it installs
    // nullptr again.
    installed() = dialogs;
}

}  // namespace qcl
