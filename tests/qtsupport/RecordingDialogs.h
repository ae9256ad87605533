// A stand-in for the modal boxes and file and print dialogs (qcl::UserDialogs) while it lives: it
// records the kind, title and text of every box and answers with the queued buttons and file names
// (Ok and an empty name when none is queued), so that widget tests run without a user. A print
// dialog is accepted when a PDF file is queued, and the printer then writes that file.
#pragma once

#include "core/UserDialogs.h"

#include <QPrinter>
#include <QStringList>

#include <deque>
#include <string>
#include <vector>

namespace talvo::test {

struct RecordedDialog {
    std::string kind;  // "warning", "information", "question", "critical", "save", "print"
    QString title;     // the printer's document name for "print"
    QString text;      // the proposed name for "save"
};

class RecordingDialogs : public qcl::UserDialogs
{
public:
    RecordingDialogs() { qcl::UserDialogs::setInstance(this); }
    ~RecordingDialogs() override { qcl::UserDialogs::setInstance(nullptr); }
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    void answer(QMessageBox::StandardButton button) { _buttons.push_back(button); }
    void answerFileName(const QString& name) { _fileNames.push_back(name); }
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

private:
    QMessageBox::StandardButton box(const char* kind, const QString& title, const QString& text)
    {
        _dialogs.push_back({kind, title, text});
        if (_buttons.empty())
            return QMessageBox::Ok;
        const QMessageBox::StandardButton button = _buttons.front();
        _buttons.pop_front();
        return button;
    }

    std::vector<RecordedDialog> _dialogs;
    std::deque<QMessageBox::StandardButton> _buttons;
    std::deque<QString> _fileNames;
    std::deque<QString> _pdfFiles;
    QString _lastFilter;
};

}  // namespace talvo::test
