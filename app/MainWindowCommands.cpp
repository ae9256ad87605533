// The commands of the main window: read, write, the programming-mode address, the keys, the log
// folder, the manual, the about box, the FDSK converter and the table's command buttons.
#include "app/MainWindow.h"

#include "app/BackgroundProcedure.h"
#include "app/CommandProgressDialog.h"
#include "app/DeviceName.h"
#include "app/MainWindowForm.h"
#include "app/SelectedKnxPort.h"
#include "app/UnansweredDeviceNote.h"
#include "app/device/ProcedureExceptions.h"
#include "app/device/ProgrammingMode.h"
#include "core/AboutDialog.h"
#include "core/ExceptionMessage.h"
#include "core/ActionButton.h"
#include "core/FDSKConverterView.h"
#include "core/KeyEdit.h"
#include "core/KnxAddressSmallWidget.h"
#include "core/ToolDialog.h"
#include "core/UserDialogs.h"
#include "services/ServicesException.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

#include <memory>


namespace talvo {

namespace {

// The four key bytes as one number, first byte most significant.
unsigned int keyOf(const std::vector<unsigned char>& bytes)
{
    // Each byte is shifted in below the ones before it, so the bytes {0x12, 0x34, 0x56, 0x78} give
    // 0x12345678 and an empty vector gives 0.
    unsigned int key = 0;
    for (unsigned char byte : bytes)
        key = (key << 8) | byte;
    return key;
}

void step(QProgressDialog& progress, int value)
{
    // The events are processed here so that the dialog can draw its new value while the command
    // still holds the GUI thread.
    progress.setValue(value);
    QCoreApplication::processEvents();
}

// Whether the exception being handled is of the class, itself or as the cause of a stopped write
// or a lost connection. Call only inside a catch block.
template <class Failure>
bool isCausedBy()
{
    // Rethrowing the exception in flight is the only way to inspect it here. Outside a handler,
    // the bare throw would call std::terminate.
    try {
        throw;
    } catch (const Poco::Exception& e) {
        // The chain is walked from the outermost exception through each nested() cause. An
        // exception that is not a Poco::Exception falls to the empty catch and gives false.
        for (const Poco::Exception* cause = &e; cause; cause = cause->nested())
            if (dynamic_cast<const Failure*>(cause))
                return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

void MainWindow::showCurrentException(const QString& suffix)
{
    // The suffix is appended as it is, so callers begin it with "\n" when it should stand on its
    // own line.
    qcl::UserDialogs::instance().critical(this, tr("Exception"), qcl::currentExceptionMessage() + suffix);
}

void MainWindow::guarded(const std::function<void()>& work)
{
    try {
        // Every exception stops here, so none leaves a slot for Qt's event loop.
        work();
    } catch (...) {
        showCurrentException();
    }
}

bool MainWindow::runDeviceCommand(const QString& label, const std::function<void(QProgressDialog&)>& command,
                                  const std::function<QString()>& failureNote)
{
    // The dialog lives on the stack, so it exists only for the length of this call.
    CommandProgressDialog progress(label, _ui->tableView);
    progress.show();
    // _progress is set before updateCommands so that commandRunning() is already true and the
    // other commands go off.
    _progress = &progress;
    updateCommands();
    bool done = true;
    try {
        command(progress);
        progress.hide();
    } catch (...) {
        // The dialog is hidden before the box, so the box is not shown beneath it.
        progress.hide();
        // failureNote runs inside this catch block, so it can still ask isCausedBy about the same
        // exception.
        showCurrentException(failureNote ? failureNote() : QString());
        done = false;
    }
    // This is reached on both paths, because catch (...) takes every failure. Clearing _progress
    // first lets updateCommands turn the controls back on.
    _progress = nullptr;
    updateCommands();
    return done;
}

void MainWindow::runProcedure(const TargetDevice::KnxPortPtr& port, const std::function<void()>& procedure)
{
    // The step report is ignored. _progress ties the background run to the running command's
    // dialog.
    runInBackground(port, [procedure](const TargetDevice::StepReport&) { procedure(); }, _progress);
}

void MainWindow::readConfiguration()
{
    // If the user chooses to stay with the unrecorded FDSK, nothing is read and the focus does not
    // move.
    if (commandRunning() || !_model.askToDropUnrecordedFdsk(this, tr("Reading the module replaces it in the table.")))
        return;
    _ui->read->setFocus(Qt::OtherFocusReason);
    // The address is taken before the read, so the failure note names the module that was asked.
    const unsigned short address = _model.device().getIndividualAddress();
    runDeviceCommand(tr("Reading Configuration"), [this](QProgressDialog& progress) {
        step(progress, 40);
        _model.readConfiguration();
        step(progress, 100);
    }, [address] { return unansweredDeviceNote(address); });
    // The device name is refreshed and readFinished is emitted whether the read succeeded or
    // failed.
    updateDeviceName();
    emit readFinished();
}

void MainWindow::write()
{
    if (commandRunning())
        return;
    _ui->write->setFocus(Qt::OtherFocusReason);
    // This is set only when the user cancels the lock caution; the command then still counts as
    // done.
    bool abandoned = false;
    // The user did not let the write's values into this module: nothing was written.
    bool unconfirmed = false;
    const unsigned short address = _model.device().getIndividualAddress();
    // The order of the checks matters. A refused key change gives no hint. Anything other than a
    // negative response gets the unanswered-device note. Only then is the cause guessed from the
    // production version and the authorisation tick.
    const auto failureHint = [this, address] {
        // A refused key change comes after the access key was taken: what the module answered is
        // all there is to tell.
        if (isCausedBy<KeyNotChangedException>())
            return QString();
        if (!isCausedBy<vormek::services::NegativeResponseException>())
            return unansweredDeviceNote(address);
        if (_model.device().getProductionVersion() != 0)
            return tr("\nMaybe the OEM Production key is not set");
        if (_model.useAuthorize())
            return tr("\nMaybe wrong key or some properties are read only");
        return tr("\nMaybe authorize key required or some properties are read only");
    };
    const auto failureNote = [this, failureHint] {
        QString note = failureHint();
        // Each note from the model is added on its own line, and empty ones are skipped.
        for (const std::string& line : {_model.earlierFdskNote(), _model.keptValuesNote()})
            if (!line.empty())
                note += "\n" + QString::fromStdString(line);
        return note;
    };
    runDeviceCommand(tr("Writing Configuration"), [this, &abandoned, &unconfirmed](QProgressDialog& progress) {
        step(progress, 40);
        ConfigurationModel::Selection selection = _model.selectedItems();
        // An already locked FDSK is dropped from the selection by name before the caution, so the
        // caution is asked only while the lock is still to be written.
        if (_model.isFdskLockSelected(selection) && _model.isFdskLocked()) {
            qcl::UserDialogs::instance().information(this, QString(),
                tr("The FDSK of this module is already locked; the lock is left out of this write."));
            selection.erase(_model.device().itemById(FdskLockStateItem).name);
        }
        if (_fdskLockCaution && _model.isFdskLockSelected(selection)) {
            qcl::MessageBoxRequest caution;
            caution.icon = QMessageBox::Warning;
            caution.text = tr("Caution! Locking the FDSK is irreversible!");
            caution.informativeText = tr("Are you sure?");
            caution.buttons = QMessageBox::Ok | QMessageBox::Cancel;
            caution.defaultButton = QMessageBox::Cancel;
            caution.checkBoxText = tr("Don't show this again");
            bool dontShowAgain = false;
            const auto answer = qcl::UserDialogs::instance().ask(caution, &dontShowAgain);
            // The "Don't show this again" tick is kept even when the answer is Cancel.
            if (dontShowAgain)
                _fdskLockCaution = false;
            // Returning from the lambda ends the command normally, so runDeviceCommand reports
            // success and no box appears; abandoned stops the rest of write.
            if (answer != QMessageBox::Ok) {
                abandoned = true;
                return;
            }
        }
        // writeConfiguration returning false means the user did not confirm the write's values for
        // this module. The log folder is passed as UTF-8.
        unconfirmed = !_model.writeConfiguration(selection, _ui->editLogFolder->text().toUtf8().toStdString());
        step(progress, 100);
    }, failureNote);
    // A cancelled write skips both the device-name refresh and the notes.
    if (abandoned)
        return;
    updateDeviceName();
    if (unconfirmed)
        qcl::UserDialogs::instance().information(this, tr("Write"), QString::fromStdString(_model.unconfirmedNote()));
    // Told beside the module's result, whatever that was.
    if (!_model.recordingFailure().empty())
        qcl::UserDialogs::instance().warning(this, tr("Write log"),
            QString::fromStdString(_model.recordingFailure()), QMessageBox::Ok);
}

void MainWindow::on_readIndividualAddress_clicked()
{
    if (commandRunning())
        return;
    runDeviceCommand(tr("Reading Device Address"), [this](QProgressDialog& progress) {
        step(progress, 40);
        const TargetDevice::KnxPortPtr port = selectedKnxPort();
        // The background procedure writes through its own copy of this shared pointer, and the
        // value is read back once runProcedure has returned.
        const auto found = std::make_shared<unsigned short>(0);
        runProcedure(port, [port, found] { *found = readProgModeIndividualAddress(port); });
        const unsigned short address = *found;
        _ui->editIndividualAddress->setAddress(address);
        step(progress, 80);
        const auto threeLevel = vormek::knx::formatIndividualAddressPlain(address);
        const auto hex = _addressText.formatAddress(address, vormek::knx::AddressText::Hexadecimal, false);
        qcl::MessageBoxRequest question;
        question.parent = this;
        question.text = tr("The Address has been read.");
        question.informativeText =
            tr("Device found:\nAddress dec = %1\nAddress hex = 0x%2\n\nDo you want to turn off the LED?")
                .arg(QString::fromStdString(threeLevel), QString::fromStdString(hex));
        question.buttons = QMessageBox::Yes | QMessageBox::No;
        question.defaultButton = QMessageBox::Yes;
        // Turning the LED off uses the same port and the address just read.
        if (qcl::UserDialogs::instance().ask(question) == QMessageBox::Yes)
            runProcedure(port, [port, address] { switchProgModeOff(port, address); });
        step(progress, 100);
    });
}

void MainWindow::on_comboAddressFormat_currentIndexChanged(int index)
{
    try {
        // The combo's item data picks the mode. If anything throws, the display stays in its
        // former format.
        _ui->editIndividualAddress->setHexMode(_ui->comboAddressFormat->itemData(index).toInt());
    } catch (...) {
        // The display stays as it was.
    }
}

void MainWindow::on_individualAddress_changed(unsigned short address)
{
    // The model takes the address first, so the device name is built from it.
    _model.setIndividualAddress(address);
    updateDeviceName();
}

void MainWindow::enableAuthorize(bool)
{
    // The tick's state is read back from the check box itself, so both overloads act alike.
    enableAuthorize();
}

void MainWindow::enableAuthorize()
{
    const bool use = _ui->useAuthorize->isChecked();
    _ui->authorizeKey->setEnabled(use);
    _ui->writeNewKey->setEnabled(use);
    // The key is read from its editor each time, so the model always holds the typed bytes, even
    // while authorisation is off.
    _model.setAuthorize(use, keyOf(_ui->authorizeKey->bytes()));
}

void MainWindow::enableNewAuthorizeKey(bool)
{
    enableNewAuthorizeKey();
}

// A new key is written only with both ticks, so a greyed "Write new Key" never counts.
void MainWindow::enableNewAuthorizeKey()
{
    const bool write = _ui->useAuthorize->isChecked() && _ui->writeNewKey->isChecked();
    _ui->newKey->setEnabled(write);
    _model.setNewKey(write, keyOf(_ui->newKey->bytes()));
}

void MainWindow::setAuthorizeKeyOemProd()
{
    _model.setAuthorizeKeyOemProd(_ui->authorizeKeyOemProd->bytes());
}

void MainWindow::enableNewAuthorizeKeyOemProd(bool)
{
    enableNewAuthorizeKeyOemProd();
}

void MainWindow::enableNewAuthorizeKeyOemProd()
{
    // Unlike the authorisation key, the OEM Production new key depends only on its own tick.
    const bool write = _ui->writeNewKeyOemProd->isChecked();
    _ui->newKeyOemProd->setEnabled(write);
    _model.setNewKeyOemProd(write, _ui->newKeyOemProd->bytes());
}

void MainWindow::on_buttonLogFolder_clicked()
{
    const QString folder = qcl::UserDialogs::instance().getExistingDirectory(
        this, tr("Logging folder"), _ui->editLogFolder->text());
    // An empty result means the folder dialog was cancelled, so the log folder is left as it was.
    if (!folder.isEmpty())
        _ui->editLogFolder->setText(folder);
}

void MainWindow::openManual()
{
    guarded([this] {
        const QDir folder(QCoreApplication::applicationDirPath());
        // The file names are sorted by name, ignoring case, and the first match is opened.
        const QStringList manuals = folder.entryList({QStringLiteral("user_manual_en*.pdf")}, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
        auto& dialogs = qcl::UserDialogs::instance();
        if (manuals.isEmpty()) {
            dialogs.critical(this, QStringLiteral("Exception"),
                             QStringLiteral("%1 don't contain the manual").arg(folder.path()));
            return;
        }
        const QUrl manual = QUrl::fromLocalFile(folder.filePath(manuals.first()));
        // openUrl returning false means the desktop could not open the manual, and only then is
        // the box shown.
        if (!dialogs.openUrl(manual))
            dialogs.critical(this, QStringLiteral("Exception"), QStringLiteral("Can't open %1.").arg(manual.toString()));
    });
}

void MainWindow::about()
{
    guarded([this] {
        qcl::AboutDialog about(this);
        about.setLogo(QStringLiteral(":/images/Talvo.ico"));
        about.setText(tr("Tool to config KNX device data. For devices based on KNX KIVO Modules 5Ax, 5Bx."));
        qcl::UserDialogs::instance().exec(about);
    });
}

void MainWindow::onFDSKConverter()
{
    guarded([this] {
        // Both objects are parented to the window; WA_DeleteOnClose frees the dialog when it is
        // closed, so each converter opened is separate and non-modal.
        auto* view = new qcl::FDSKConverterView(this);
        auto* dialog = new qcl::ToolDialog(this);
        dialog->setWindowTitle(tr("FDSK <->QR Code Converter"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWidget(view);
        dialog->show();
    });
}

void MainWindow::tableViewClicked(QModelIndex index)
{
    // Only clicks in the command column run anything; every other click is ignored.
    if (!index.isValid() || index.column() != ConfigurationModel::CommandColumn)
        return;
    // The index is captured by reference, which works because guarded runs the lambda before
    // returning.
    guarded([this, &index] { _model.executeCommand(this, index); });
}

void MainWindow::updateDeviceName()
{
    const TargetDevice& device = _model.device();
    // The style sheet and the text both come from the same DeviceName, so the colour always
    // matches the name shown.
    const DeviceName name = deviceName(device.getState(), device.getDeviceId(), device.getVariant());
    _ui->editDeviceName->setStyleSheet(name.styleSheet);
    _ui->editDeviceName->setText(name.text);
}

}  // namespace talvo
