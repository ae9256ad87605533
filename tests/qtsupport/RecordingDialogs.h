// A stand-in for the modal boxes, file, folder and print dialogs, the line entry, modal dialogs and
// the desktop opener (qcl::UserDialogs) while it lives: it records the kind, title and text of every
// box (and what an "ask" box adds: its informative text, check box and button texts) and answers
// with the queued buttons, check-box states, file names and entered lines (Ok, unticked, an empty
// name and a cancelled entry when none is queued), so that widget tests run without a user. A print
// dialog is accepted when a PDF file is queued, and the printer then writes that file. An answer
// still queued when it goes fails the test: the box, dialog or entry it was for never came.
#pragma once

#include "core/UserDialogs.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPrinter>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <string>
#include <vector>

namespace talvo::test {

struct RecordedDialog {
    std::string kind;  // "warning", "information", "question", "critical", "save", "ask", "directory",
                       // "entry", "dialog", "open", "print"
    QString title;     // the printer's document name for "print"
    QString text;      // the proposed name for "save", the start folder for "directory", the URL for "open",
                       // the label for "entry"
    QString informativeText = {};  // "ask" only; the line an "entry" starts from
    QString checkBoxText = {};     // "ask" only
    QMap<QMessageBox::StandardButton, QString> buttonTexts = {};  // "ask" only
};

class RecordingDialogs : public qcl::UserDialogs
{
public:
    RecordingDialogs() { qcl::UserDialogs::setInstance(this); }
    ~RecordingDialogs() override
    {
        qcl::UserDialogs::setInstance(nullptr);
        if (!_buttons.empty() || !_fileNames.empty() || !_entries.empty() || !_checks.empty() || !_pdfFiles.empty())
            ADD_FAILURE() << "Answers never asked for: " << _buttons.size() << " button(s), " << _fileNames.size()
                          << " file name(s), " << _entries.size() << " entry line(s), " << _checks.size()
                          << " check box state(s), " << _pdfFiles.size() << " PDF file(s)";
    }
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    void answer(QMessageBox::StandardButton button) { _buttons.push_back(button); }
    void answerFileName(const QString& name) { _fileNames.push_back(name); }
    // The line entered at the next entry; none queued cancels it.
    void answerEntry(const QString& line) { _entries.push_back(line); }
    // The state the check box of the next "ask" box is left in.
    void answerCheckBox(bool checked) { _checks.push_back(checked); }
    // What openUrl reports (true unless set).
    void setOpenUrlResult(bool opened) { _openUrlResult = opened; }
    void answerPdfFile(const QString& path) { _pdfFiles.push_back(path); }
    // The filter of the last save dialog.
    QString lastFilter() const { return _lastFilter; }

    const std::vector<RecordedDialog>& dialogs() const { return _dialogs; }

    QMessageBox::StandardButton warning(QWidget*, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return box("warning", title, text);
    }
    QMessageBox::StandardButton information(QWidget*, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return box("information", title, text);
    }
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return box("question", title, text);
    }
    QMessageBox::StandardButton critical(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return box("critical", title, text);
    }
    QString getSaveFileName(QWidget*, const QString& caption, const QString& proposedName,
                            const QString& filter) override
    {
        _dialogs.push_back({"save", caption, proposedName});
        _lastFilter = filter;
        return nextFileName();
    }

    bool getText(QWidget*, const QString& title, const QString& label, QString& text) override
    {
        _dialogs.push_back({"entry", title, label, text});
        if (_entries.empty())
            return false;
        text = _entries.front();
        _entries.pop_front();
        return true;
    }

    QString getExistingDirectory(QWidget*, const QString& caption, const QString& directory) override
    {
        _dialogs.push_back({"directory", caption, directory});
        return nextFileName();
    }
    QMessageBox::StandardButton ask(const qcl::MessageBoxRequest& request, bool* checkBoxChecked) override
    {
        _dialogs.push_back(
            {"ask", request.title, request.text, request.informativeText, request.checkBoxText, request.buttonTexts});
        if (!_checks.empty()) {
            if (checkBoxChecked && !request.checkBoxText.isEmpty())
                *checkBoxChecked = _checks.front();
            _checks.pop_front();
        }
        return nextButton();
    }
    int exec(QDialog& dialog) override
    {
        _dialogs.push_back({"dialog", dialog.windowTitle(), QString()});
        return QDialog::Accepted;
    }
    bool openUrl(const QUrl& url) override
    {
        _dialogs.push_back({"open", QString(), url.toString()});
        return _openUrlResult;
    }

private:
    QMessageBox::StandardButton box(const char* kind, const QString& title, const QString& text)
    {
        _dialogs.push_back({kind, title, text});
        return nextButton();
    }
    QMessageBox::StandardButton nextButton()
    {
        if (_buttons.empty())
            return QMessageBox::Ok;
        const QMessageBox::StandardButton button = _buttons.front();
        _buttons.pop_front();
        return button;
    }
    QString nextFileName()
    {
        if (_fileNames.empty())
            return QString();
        const QString name = _fileNames.front();
        _fileNames.pop_front();
        return name;
    }
    bool setUpPrinter(QWidget*, QPrinter& printer) override
    {
        _dialogs.push_back({"print", printer.docName(), QString()});
        if (_pdfFiles.empty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(_pdfFiles.front());
        _pdfFiles.pop_front();
        return true;
    }

    std::vector<RecordedDialog> _dialogs;
    std::deque<QMessageBox::StandardButton> _buttons;
    std::deque<QString> _fileNames;
    std::deque<QString> _entries;
    std::deque<bool> _checks;
    bool _openUrlResult = true;
    std::deque<QString> _pdfFiles;
    QString _lastFilter;
};

}  // namespace talvo::test
