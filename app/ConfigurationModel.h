// ConfigurationModel: the configuration table behind the main window, one row per configuration
// item of its TargetDevice, and the façade through which the window reaches the module: reading,
// writing with the write log and the certificate files, the certificate itself and the keys.
//
// Columns: Description, Value (hex text, error text in red, pending changes bold blue), Write
// (check box), Options/Notes (automatic increment or generation), Command (Increment, Generate,
// Export; ConfigurationDelegate draws the button, the window calls executeCommand). Besides the
// standard roles the table answers SizeRole, IdRole and the two alignment roles that
// CenteredBoxProxyStyle reads. Rows are never selectable.
//
// It keeps the check maps of the table by item name ("Write", automatic increment, automatic
// generation); they survive every read, except a Write tick that the row cannot show: the lock
// row's lasts only while that row reads 01 (locking the FDSK is chosen for each module anew), and
// that of a row without a value (the FDSK after a read) goes with the value. The device procedures
// run on the open KNX interface they are given, by default the open port of the port manager
// (selectedKnxPort), and on a copy of the model's TargetDevice through the procedure runner: in
// the calling thread unless the window puts a runner of its own in place (one that runs them off
// the GUI thread). The model itself, its results and the files of a write belong to the GUI
// thread; reads and writes return when the module has answered. The identification a procedure
// makes reaches device() at once, from the event queue (identificationChanged), the rest when the
// procedure ends.
//
// The record of the FDSKs that went into modules is the key's record (FdskRecord): it records each
// write's certificate and holds every FDSK whose certificate it could not record like unsaved work,
// for the table keeps the only copy of that key: Generate, an edit of its cell and the automatic
// generation ask first through qcl::UserDialogs (Export, Discard, Cancel), and the window asks the
// same before a Read and before it closes (askToDropUnrecordedFdsk). Once its certificate is
// exported or a later write records it, nothing more is asked.
#pragma once

#include "app/FdskRecord.h"
#include "app/device/Certificate.h"
#include "app/device/TargetDevice.h"

#include <QAbstractTableModel>

#include <functional>
#include <map>
#include <set>
#include <string>

class QWidget;

namespace talvo {

class ConfigurationModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Selection = std::set<std::string>;
    // The device part of a read or write, on the copy of the record it was given; it reports its
    // steps through the function it is handed.
    using Procedure = std::function<void(const TargetDevice::StepReport& report)>;
    // Runs a procedure on the port, returns when it has ended and raises what it raised; or raises
    // ProcedureGivenUpException and lets it run on (the model then takes none of its results).
    using ProcedureRunner = std::function<void(const TargetDevice::KnxPortPtr& port, const Procedure& procedure)>;

    enum Column
    {
        DescriptionColumn,
        ValueColumn,
        WriteColumn,
        OptionsColumn,
        CommandColumn,
        ColumnCount,
    };

    enum Role
    {
        SizeRole = Qt::UserRole,
        IdRole = Qt::UserRole + 1,
        DecorationAlignmentRole = Qt::UserRole + 8,
        CheckAlignmentRole = Qt::UserRole + 17,
    };

    explicit ConfigurationModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edits of a value (hex text cut or padded to the item's size; the lock as 0 or 1) and the two
    // check boxes. A text that is no hex shows an information box and changes nothing; an FDSK is
    // taken only with all its bytes and not all zero, else it is refused with a warning box (shown
    // from the event queue) and changes nothing; one that replaces an unrecorded FDSK is asked for
    // from the event queue (askToDropUnrecordedFdsk) and taken only once the user lets that one go.
    // The lock row's Write box can be ticked only while the row reads 01, any other row's only while
    // it has a value; a read or an edit that leaves the row otherwise clears the tick.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setAllDevices(bool allDevices) { _allDevices = allDevices; }
    bool allDevices() const { return _allDevices; }
    // An empty runner runs the procedures in the calling thread again.
    void setProcedureRunner(ProcedureRunner runner) { _runner = std::move(runner); }
    const TargetDevice& device() const { return _device; }
    bool useAuthorize() const { return _device.getUseAuthorize(); }
    bool isChanged(int row) const;

    void setIndividualAddress(unsigned short address);
    void setAuthorize(bool use, unsigned int key);
    void setNewKey(bool write, unsigned int key);
    void setAuthorizeKeyOemProd(const Bytes& key);
    void setNewKeyOemProd(bool write, const Bytes& key);

    // The check maps by item name.
    void setWriteChecked(const std::string& name, bool checked);
    void setAutoIncrementChecked(const std::string& name, bool checked);
    void setAutoGenerateChecked(const std::string& name, bool checked);
    // Sets the value to write of a row (as an edit of the table does).
    void setItemValue(int row, const Bytes& value);

    // Drops the rows, reads the module and shows its rows and certificate; without a port through
    // the open port of the port manager. The view is reset around the read, so after a failure it
    // shows the rows the read had built. It does not ask for an unrecorded FDSK: the window does.
    void readConfiguration();
    void readConfiguration(const TargetDevice::KnxPortPtr& port);

    // The items whose Write box is drawn ticked and that have a value.
    Selection selectedItems() const;
    // Whether writing the selection locks the FDSK: the lock row is in it and reads 01.
    bool isFdskLockSelected(const Selection& selection) const;
    // Whether the module's FDSK is locked, as far as the last read or write found out.
    bool isFdskLocked() const;
    void autoIncrement(const Selection& selection);
    // Generates the values of the selection whose automatic generation is ticked; an unrecorded FDSK
    // only once the user exported or discarded it (else it stays).
    void autoGenerate(const Selection& selection);

    // Writes the selection. With a log folder: logs the attempt, with what the write leaves out and
    // why (a folder or log that cannot take it stops the write before anything is sent), and
    // stores in its "images" folder the certificate of the FDSK that the write put into the module,
    // also when it stopped after that (an FDSK whose write has no known outcome, or a write not
    // waited for, counts as written, and its file and picture say that it may have been written),
    // under the serial number the module holds: the one written, else the one it answered with
    // before the write. A write that put no FDSK into the module has no certificate, and the log
    // says that the module keeps its earlier FDSK. All of it follows from the write's record
    // (TargetDevice::WriteOutcome), never from the table's rows. Then, after a write that ended
    // well, runs the automatic options. Whatever ends the write is logged as "Result: Failed" with
    // its text and raised again. What could not be recorded (log lines, the certificate file)
    // never changes the outcome: it is kept in recordingFailure. An FDSK cannot be read back from
    // the module: when one went into it and its certificate is not recorded (no log folder, none
    // can be made, the module's serial number is not known, the folder failed), the automatic
    // options do not run, so that the table keeps the only copy of it, recordingFailure says so
    // and how to export its certificate, and the key's record holds it (see above) until a
    // certificate of it is exported or a later write's certificate file records it.
    // A serial number or an FDSK that a write of this run put (or may have put) into a module goes
    // into no module again, that one included, unless the user says so; nor does a serial number
    // with a certificate on record in the log folder go into a module that holds another one, nor
    // an FDSK into a module whose serial number after the write (the one written, else the one it
    // holds) has a record (a write of this run, a certificate file in the log folder or an export
    // its write log notes; a folder whose records cannot be read stops the write before anything is
    // sent), nor an FDSK alone into a module that does not tell its serial number (a refused read,
    // an answer that is not six bytes). Such a write first asks the module
    // for its serial number and asks the user through qcl::UserDialogs (RepeatedValues) before
    // anything is written; on No nothing is written, the log says so, unconfirmedNote says why, and
    // the result is false. True otherwise.
    bool writeConfiguration(const Selection& selection, const std::string& logFolder);
    bool writeConfiguration(
        const TargetDevice::KnxPortPtr& port, const Selection& selection, const std::string& logFolder);
    // What the last write could not record in its log folder, one line each; empty when all went in.
    const std::string& recordingFailure() const { return _recordingFailure; }
    // When the last write stopped after the serial number or the FDSK went into the module (or may
    // have), and recordingFailure does not say it already: that the automatic options did not run
    // and the table still holds them. Empty otherwise.
    const std::string& keptValuesNote() const { return _keptValuesNote; }
    // When the last write wrote nothing because the user did not confirm it: that nothing was
    // written and why. Empty otherwise.
    const std::string& unconfirmedNote() const { return _unconfirmedNote; }
    // When the last write stopped before the FDSK it was to write went into the module (the module
    // refused it, say): that the module keeps its earlier FDSK and that no certificate was
    // recorded. Empty otherwise.
    const std::string& earlierFdskNote() const { return _earlierFdskNote; }

    // While the table holds an FDSK whose certificate is on record nowhere: asks the user, before
    // the action (told in the box, as "Reading the module replaces it in the table.") drops or
    // replaces it, to export its certificates (under the serial number of each module that holds
    // it, or one the user gives where the module did not tell it), discard it (noted in the write
    // log of the log folder, where one is chosen) or cancel (FdskRecord::askToDrop). True when the
    // action may go ahead.
    bool askToDropUnrecordedFdsk(QWidget* parent, const QString& action);
    // The log folder the user chose, where a discarded or exported FDSK is noted; empty for none.
    void setLogFolder(const std::string& folder) { _record.setLogFolder(folder); }

    // The Command cell of the row: increments or generates the value, or exports the certificate
    // (an empty certificate cell does nothing). Generating an unrecorded FDSK asks first.
    void executeCommand(QWidget* parent, const QModelIndex& index);

    // Derives the certificate from the serial number and the FDSK to write; its picture says that
    // it may have been written when the last write that left them in a module did not learn whether
    // it took them.
    void updateCertificate();
    const Certificate& certificate() const { return _certificate; }
    // Saves the certificate picture (as updateCertificate made it, with its caption) where the user
    // chooses, proposing its own name; false when there is none or the user cancelled;
    // Poco::CreateFileException when the file cannot be written. While the table's FDSK is held as
    // unrecorded, it exports that FDSK's certificates instead, each under its module's serial number
    // (FdskRecord::exportHeld): the table's serial number may be another module's.
    bool exportCertificate(QWidget* parent);

signals:
    // A read or write under way has identified the module: device() shows what it found out.
    void identificationChanged();

private:
    using PortFinder = std::function<TargetDevice::KnxPortPtr()>;
    void read(const PortFinder& findPort);
    bool write(const PortFinder& findPort, const Selection& selection, const std::string& logFolder);
    // One run of the write procedure on the port; its outcome also when it fails.
    void runWrite(const TargetDevice::KnxPortPtr& port, const Selection& selection,
        const TargetDevice::ModuleCheck& moduleCheck, TargetDevice::WriteOutcome& outcome);
    // Whether Increment (Generate) runs for the item after a write of the selection.
    bool incrementsAfterWrite(const ConfigurationItem& item, const Selection& selection) const;
    bool generatesAfterWrite(const ConfigurationItem& item, const Selection& selection) const;
    // The automatic options a write of the selection would run after it: "Increment", "Generate",
    // "Increment and Generate", or empty for none.
    std::string automaticOptionsDue(const Selection& selection) const;
    // Whether the certificate row offers Export: it has a certificate, or the table's FDSK is held as
    // unrecorded.
    bool offersExport(const ConfigurationItem& item) const;
    using DeviceProcedure = std::function<void(TargetDevice& device, const TargetDevice::StepReport& report)>;
    // Runs the procedure on a copy of the record through the runner, hands the copy to takeResults
    // (on this thread, also when the procedure failed) and then raises what the procedure raised.
    void runOnCopy(const TargetDevice::KnxPortPtr& port, const DeviceProcedure& procedure,
        const std::function<void(TargetDevice&& copy)>& takeResults);
    void logAttempt(class WriteLog& log, const Selection& selection) const;
    // Drops the Write ticks of the rows whose box is drawn unticked whatever the map says.
    void forgetTicksHeldOff();
    void announceValues(int first, int last);
    // The certificate row from its value to its command, which follow the FDSK held.
    void announceCertificateRow();
    QVariant cellData(const ConfigurationItem& item, int column, int role) const;
    QVariant checkState(const ConfigurationItem& item, int column) const;
    bool editValue(int row, const QVariant& value);
    bool isRow(const QModelIndex& index) const;
    // Whether the value may take the item's place: yes unless it replaces the FDSK while an
    // unrecorded one is held and the user keeps it (askToDropUnrecordedFdsk).
    bool mayReplaceFdsk(QWidget* parent, const ConfigurationItem& item, const Bytes& value, const QString& action);

    bool _allDevices = false;
    TargetDevice _device;
    std::map<std::string, bool> _write;
    std::map<std::string, bool> _autoIncrement;
    std::map<std::string, bool> _autoGenerate;
    Certificate _certificate;
    ProcedureRunner _runner;
    std::string _recordingFailure;
    std::string _keptValuesNote;
    std::string _unconfirmedNote;
    std::string _earlierFdskNote;
    FdskRecord _record;
};

}  // namespace talvo
