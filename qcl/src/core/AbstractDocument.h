// AbstractDocument: the base of a document page, a widget holding one document: its name (a
// running number while untitled, the saved file's canonical path afterwards), the modified marker
// in the window title, Save and Save As with the file types the page declares, the prompt to save
// a modified document before it closes, and an optional watch of the saved file that reloads the
// document when another program changes it.
//
// A page supplies the document's own work by overriding the virtual operations (its name, file
// types, open, save, print, export, modified state) and raises `modified` when its state changes.
// Boxes and the save dialog go through UserDialogs. GUI thread only; the watcher reports there too.
#pragma once

#include <QStringList>
#include <QWidget>

class QFileSystemWatcher;

namespace qcl {

class AbstractDocument : public QWidget
{
    Q_OBJECT

public:
    explicit AbstractDocument(QWidget* parent = nullptr);
    ~AbstractDocument() override;

    // Makes the document a fresh untitled one; the host calls it once after construction.
    void newDocument();
    QString fileName() const { return _fileName; }
    bool isUntitled() const { return _untitled; }

    // Save: Save As while untitled, else writes to the document's file. Save As asks for a name
    // (false when the user cancels). Both return whether the document was written.
    bool save();
    bool saveAs();
    // Writes the document to path and adopts it as its file; a failure is reported in a box and
    // gives false, keeping the document's name.
    bool saveToFile(const QString& path);
    void setFileName(const QString& path);
    void reloadDocument();
    // The prompt of closeEvent for a host that closes the document with itself: asks whether to
    // save a modified document (Save, Discard, Cancel); true when it may close (not modified, saved
    // or discarded).
    bool askToClose();

    // Off at construction: while on, the saved file is watched and reloaded when it changes.
    void setWatchFile(bool watch);
    bool watchesFile() const { return _watchFile; }

    virtual QString defaultName() const;
    // Index-paired lists; extensions carry no dot, the first is the one a new name gets.
    virtual QStringList fileExtensions() const;
    virtual QStringList fileTypeNames() const;
    virtual QStringList exportExtensions() const;
    virtual QStringList exportTypeNames() const;
    virtual bool numberUntitled() const;
    virtual void initDocument();
    virtual bool openFile(const QString& path);
    // Writes the document to path; false (or an exception) when it was not written.
    virtual bool saveFile(const QString& path);
    virtual bool isModified() const;
    virtual void print();
    // Writes the document as text; false when it was not written.
    virtual bool exportText(const QString& fileName);

signals:
    void modified(bool modified);
    // A status-bar text and how long to show it in milliseconds (0: until replaced).
    void statusEvent(const QString& message, int timeout = 0);

public slots:
    virtual void onActivated();
    void onFileOutsideChanged(const QString& path);

protected:
    // Accepts the event only when askToClose says the document may close.
    void closeEvent(QCloseEvent* event) override;

private:
    void unwatchAll();
    void watchFileName();

    bool _watchFile = false;
    QString _fileName;
    bool _untitled = true;
    QFileSystemWatcher* _watcher;

    static int untitledCounter;
};

}  // namespace qcl
