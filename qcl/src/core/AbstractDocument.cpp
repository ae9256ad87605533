/*
 * A base document widget that keeps its name, window title and modified marker, saves through
 * saveAs or saveToFile, and asks before closing. saveToFile and setFileName adopt a written file's
 * canonical path, and setFileName then re-arms a QFileSystemWatcher on it. onFileOutsideChanged
 * reloads on a watcher report, asking first when there are unsaved changes. Every watch change
 * first removes all watched paths, so at most one path is watched at a time. The virtual defaults
 * describe an empty, never-modified text document that cannot open or save anything.
 */
#include "core/AbstractDocument.h"

#include "core/ExceptionMessage.h"
#include "core/UserDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace qcl {

// Shared by every document in the process and never reset, so untitled names keep counting up:
// Untitled1, Untitled2, and so on.
int AbstractDocument::untitledCounter = 1;

AbstractDocument::AbstractDocument(QWidget* parent) : QWidget(parent), _watcher(new QFileSystemWatcher(this))
{
    // The page's modified signal drives the "[*]" placeholder in the window title.
    connect(this, &AbstractDocument::modified, this, &QWidget::setWindowModified);
    connect(_watcher, &QFileSystemWatcher::fileChanged, this, &AbstractDocument::onFileOutsideChanged);
}

AbstractDocument::~AbstractDocument()
{
    // A destructor must not throw, so any error while dropping the watch is swallowed.
    try {
        unwatchAll();
        delete _watcher;
    } catch (...) {
    }
}

void AbstractDocument::newDocument()
{
    _untitled = true;
    _fileName = defaultName();
    // With numbering on, the first fresh document is "Untitled1", the next "Untitled2"; a page
    // that turns numbering off always gets the bare default name.
    if (numberUntitled())
        _fileName += QStringLiteral("%1").arg(untitledCounter++);
    setWindowTitle(_fileName + QStringLiteral("[*]"));
    initDocument();
    // Brings the title marker in line with the state initDocument left.
    setWindowModified(isModified());
}

bool AbstractDocument::save()
{
    return _untitled ? saveAs() : saveToFile(_fileName);
}

bool AbstractDocument::saveAs()
{
    const QStringList extensions = fileExtensions();
    const QStringList names = fileTypeNames();
    QString proposed = _fileName;
    // Built from the first extension. With no extensions at all, value(0) is empty and the suffix
    // is just ".".
    const QString suffix = QStringLiteral(".%1").arg(extensions.value(0));
    // The check is case-sensitive: "Untitled3" becomes "Untitled3.txt", and "notes.TXT" becomes
    // "notes.TXT.txt".
    if (!proposed.endsWith(suffix, Qt::CaseSensitive))
        proposed += suffix;
    QStringList filters;
    for (int i = 0; i < extensions.size(); ++i)
        filters << QStringLiteral("%1 (*.%2)").arg(names.value(i), extensions.at(i));
    const QString path =
        UserDialogs::instance().getSaveFileName(this, tr("Save As"), proposed, filters.join(QStringLiteral(";;")));
    // An empty path means the user cancelled the dialog.
    if (path.isEmpty())
        return false;
    return saveToFile(path);
}

bool AbstractDocument::saveToFile(const QString& path)
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The watch is dropped before writing so the document's own write is not reported back as
        // an outside change and reloaded.
        unwatchAll();
        const bool saved = saveFile(path);
        // setFileName re-arms the watch, so after a failed save the file stays unwatched.
        if (saved)
            setFileName(path);
        QApplication::restoreOverrideCursor();
        return saved;
    } catch (...) {
        warnCurrentException(this);
        return false;
    }
}

void AbstractDocument::setFileName(const QString& path)
{
    unwatchAll();
    // canonicalFilePath resolves links and "..", but it is empty for a path that does not exist,
    // so this must only run after the file was written.
    _fileName = QFileInfo(path).canonicalFilePath();
    _untitled = false;
    // The title shows only the file's name, not its folder.
    setWindowTitle(QFileInfo(_fileName).fileName() + QStringLiteral("[*]"));
    watchFileName();
}

void AbstractDocument::reloadDocument()
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        openFile(_fileName);
        QApplication::restoreOverrideCursor();
    } catch (...) {
        warnCurrentException(this);
    }
}

void AbstractDocument::setWatchFile(bool watch)
{
    _watchFile = watch;
    unwatchAll();
    // An untitled document has no file yet, so only the flag is stored.
    if (!_untitled)
        watchFileName();
}

void AbstractDocument::closeEvent(QCloseEvent* event)
{
    event->setAccepted(askToClose());
}

bool AbstractDocument::askToClose()
{
    // An unmodified document closes without a question.
    if (!isModified())
        return true;
    const QMessageBox::StandardButton answer = UserDialogs::instance().warning(
        this, QFileInfo(_fileName).fileName(),
        tr("The document has been modified.\nDo you want to save your changes?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Save)
        return _untitled ? saveAs() : saveToFile(_fileName);
    // Any answer other than Cancel, including Discard, lets the document close.
    return answer != QMessageBox::Cancel;
}

void AbstractDocument::onFileOutsideChanged(const QString& path)
{
    // The watch stays off while a question box is open, so further changes raise no second prompt.
    // It is re-added at the end unless watching was turned off.
    unwatchAll();
    if (!_watchFile)
        return;
    // Compared with the stored canonical path; reports for any other path are ignored.
    if (path == _fileName) {
        if (!isModified()) {
            reloadDocument();
        } else if (UserDialogs::instance().warning(
                       this, QFileInfo(_fileName).fileName(),
                       tr("The document has been modified by another programm.\n"
                          "Do you want to reload it and lose your changes?"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) == QMessageBox::Yes) {
            reloadDocument();
        }
    }
    watchFileName();
}

void AbstractDocument::unwatchAll()
{
    // Removes watched directories too, not only files.
    const QStringList watched = _watcher->files() + _watcher->directories();
    if (!watched.isEmpty())
        _watcher->removePaths(watched);
}

void AbstractDocument::watchFileName()
{
    // Does nothing while watching is off or the document has no name.
    if (_watchFile && !_fileName.isEmpty())
        _watcher->addPath(_fileName);
}

QString AbstractDocument::defaultName() const
{
    return tr("Untitled");
}

QStringList AbstractDocument::fileExtensions() const
{
    return {QStringLiteral("txt")};
}

QStringList AbstractDocument::fileTypeNames() const
{
    return {QStringLiteral("Text file")};
}

QStringList AbstractDocument::exportExtensions() const
{
    return {QStringLiteral("txt")};
}

QStringList AbstractDocument::exportTypeNames() const
{
    return {QStringLiteral("Text file")};
}

void AbstractDocument::onActivated()
{
}

bool AbstractDocument::numberUntitled() const
{
    return true;
}

void AbstractDocument::initDocument()
{
}

// The base reads nothing, so a reload through it changes nothing.
bool AbstractDocument::openFile(const QString&)
{
    return false;
}

bool AbstractDocument::saveFile(const QString&)
{
    // The base writes nothing, so save and saveToFile return false until a page overrides this.
    return false;
}

bool AbstractDocument::isModified() const
{
    // With the base answer, askToClose never asks and outside changes are reloaded without a
    // question.
    return false;
}

void AbstractDocument::print()
{
}

bool AbstractDocument::exportText(const QString&)
{
    return false;
}

}  // namespace qcl
