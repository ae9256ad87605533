// BusMonitorModel: the table model of the bus monitor. Each row is one telegram that a capture port
// received or sent, in 23 columns (General 0-7, KIVO 8-9, KNX 10-22).
//
// Intake: addTelegram, the packet callback of the page's multi-access port, runs on the SDK's
// delivering threads and never waits there: it makes the telegram's row while the packet is as its
// port reported it (described, interpreted texts, TelegramRow.h) and hands it to the intake
// (TelegramIntake.h), a queue of MaxIntakeRows rows; a telegram that finds it full is counted as
// lost, and the count goes to the GUI thread (lostTelegramsChanged), which the page shows. The
// model's intake thread takes the rows in delivery order under the add mutex: it numbers them, runs
// the store's filter list over them (the first active match drops, hides or tags) and queues them
// under the queue mutex; the first row of a batch emits insert, which reaches onInsert on the GUI
// thread, where the rows go to the row store in one step and the table grows by the visible ones.
// While telegrams keep coming the table grows at most every InsertIntervalMs: each growth lays the
// view out and repaints it, which at a high rate would leave the GUI thread no time. The SQLite
// store's writer thread writes them to the store file. The rows waiting for the writer are bounded
// (MaxWaitingRows): beyond it the intake thread waits, with the add mutex released, for the writer
// to take them, while the delivering threads go on filling the intake. The rows waiting for the GUI
// thread are bounded too (MaxPendingRows): a GUI thread that does not take them in time (busy, or
// itself waiting for a delivering thread, as when a port is closed) finds them handed to the store
// by the intake thread, which so never waits for the GUI thread's event loop. The handover mutex
// keeps the rows reaching the store in number order: onInsert, save and clear hold it while they
// move rows into the store, and the intake thread while it passes rows on.
//
// Everything else runs on the GUI thread: clear, open and save of telegram-list files through the
// store, the filter list, and the display roles (data, headerData, rowAt), which read rows from the
// store's window of recent rows, its cache or its file. setFilters and open hold the add mutex, so
// no telegram is judged by a filter list that is being replaced and none crosses into a reloaded
// recording. Lock order: add mutex, handover mutex, queue mutex, the intake's mutex; the store's own
// locks are never taken under the queue mutex.
#pragma once

#include "core/PendingRows.h"
#include "filter/Filters.h"
#include "vormek/access/busmonitor/RowStore.h"
#include "vormek/access/busmonitor/TelegramIntake.h"

#include "connector/Packet.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qcl {

class BusMonitorModel : public QAbstractTableModel, public PendingRows {
    Q_OBJECT

public:
    enum Column : int {
        ColumnSecurity = 0,
        ColumnNumber = 1,
        ColumnProtocol = 2,
        ColumnTelegram = 3,
        ColumnInterface = 4,
        ColumnDirection = 5,
        ColumnTimestamp = 6,
        ColumnService = 7,
        ColumnStartItem = 8,
        ColumnNumberOfItems = 9,
        ColumnSourceAddress = 10,
        ColumnDestinationAddress = 11,
        ColumnControl = 12,
        ColumnPriority = 13,
        ColumnHopCount = 14,
        ColumnTpci = 15,
        ColumnSequenceNumber = 16,
        ColumnSecurityService = 17,
        ColumnSecuritySequenceNumber = 18,
        ColumnApci = 19,
        ColumnApplicationData = 20,
        ColumnAdditionalInfo = 21,
        ColumnLinkLayerAck = 22,
        ColumnCount = 23,
    };

    // Rows handed to the store and not yet taken by its writer, at most, while the writer runs.
    static constexpr std::size_t MaxWaitingRows = 5000;
    // Rows waiting for the GUI thread, at most; then the intake hands them to the store itself.
    static constexpr std::size_t MaxPendingRows = 5000;
    // Telegrams delivered and waiting for the intake thread, at most; more are lost and counted.
    static constexpr std::size_t MaxIntakeRows = 5000;
    // The least time between two growths of the table (20 a second): longer than the log view's
    // least time between two forced scrolls (LogView.h), so that a table following the newest rows
    // scrolls with each growth and never shows rows that have left the store's window.
    static constexpr int InsertIntervalMs = 50;

    explicit BusMonitorModel(QObject* parent = nullptr);
    ~BusMonitorModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Never throws; a cell whose row cannot be read is empty.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The font of every cell; a filter that claims a row makes it bold or italic.
    static QFont cellFont();

    // Whether telegrams are delivered, or rows queued or passed to the store, and not yet in the
    // table.
    bool hasPendingTelegrams() const override;
    // Telegrams delivered and not yet numbered and queued by the intake thread.
    std::size_t intakeBacklog() const;
    // Telegrams of this recording that found the intake full and are not in it.
    unsigned int lostTelegramCount() const;

    // Reloads a telegram-list file; numbering goes on from its last number and the built-in filters
    // are put in front of its filter list when missing. Exceptions of the store pass on.
    void open(const std::string& path);
    // Saves the recording as a telegram-list file and records on in it; returns the number of
    // telegrams that could not be stored since the last save and so are missing from the file.
    unsigned int save(const std::string& path);
    bool isModified() const;
    void setModified(bool modified);
    // The store's filter list; valid until the next setFilters or open.
    const Filters& filters() const;
    // Replaces the filter list, re-applies it to the stored rows and reloads the table.
    void setFilters(const Filters& filters);
    // Model reset to the store's row count.
    void reload();
    void telegramProperties(int row, vormek::utility::PropertyCollection& out);
    // The row at a table position; an empty row (and an error line) when the store has none. Rows
    // read back from the file get their properties and security texts on first access.
    std::shared_ptr<Row> rowAt(int row) const;
    // Column 0 of the first, previous, next or last row matching the expression; invalid for none.
    QModelIndex findFilterMatch(int row, SearchFilterMatch match, const std::string& expression);
    // Throws the reason when the store could not run the filter on the stored rows.
    void checkFilter(const AbstractFilter& filter);
    bool storePropertiesEnabled() const;

public slots:
    // Any thread: records one telegram (direction 0 received, 1 sent). Never throws, never waits.
    void addTelegram(std::shared_ptr<vormek::connector::Packet> packet, int direction);
    void onInsert();
    void onTelegramsLost();
    void removeAllTelegrams();
    void enableStoreProperties(bool enable = true);

signals:
    void modified(bool modified);
    void insert();
    // GUI thread: the number of telegrams lost in this recording changed.
    void lostTelegramsChanged(unsigned int count);
    // Emitted by a delivering thread for the first telegram lost since the GUI thread last looked;
    // it looks again InsertIntervalMs after it took one, so that a lasting loss does not flood it.
    void telegramsLost();

protected:
    // A model recording into the given store, which it owns from here on and creates, with room
    // for intakeRows telegrams in its intake (tests hold the store's writer, or fill the intake).
    BusMonitorModel(std::shared_ptr<RowStore> store, QObject* parent, std::size_t intakeRows = MaxIntakeRows);

private:
    void restoreBuiltInFilters();
    // GUI thread, on insert: onInsert now, or once InsertIntervalMs have passed since the last one.
    void scheduleInsert();
    // The intake thread: takes, numbers, judges and queues the delivered rows until the model goes.
    void runIntake();
    void recordTelegram(TelegramIntake::Taken& taken);
    // Waits with the add lock released while MaxWaitingRows rows wait for the writer of an open
    // store, unless the model goes.
    void waitForRoom(std::unique_lock<std::mutex>& addLock);
    // Intake thread: hands the rows waiting for the GUI thread to the store when they reached the
    // bound.
    void passPendingRows();
    // GUI thread: emits lostTelegramsChanged when the count differs from the one last emitted.
    void publishLostCount();
    QVariant displayText(const Row& row, int column) const;
    QVariant cellData(const QModelIndex& index, int role) const;

    std::vector<std::shared_ptr<Row>> _pendingRows;
    int _passedVisibleRows = 0;  // visible rows the intake handed to the store, not yet in the table
    mutable std::mutex _queueMutex;
    std::mutex _addMutex;
    std::mutex _handoverMutex;
    std::condition_variable _room;
    std::shared_ptr<RowStore> _store;
    int _rowCount = 0;
    bool _modified = false;
    QTimer _insertTimer;         // a scheduled onInsert
    QElapsedTimer _lastInsert;  // since the last onInsert
    QTimer _lossTimer;           // when to notice lost telegrams again
    TelegramIntake _intake;
    std::atomic<bool> _lossNoticed{false};  // telegramsLost was emitted and the GUI thread has not looked again
    unsigned int _shownLost = 0;
    std::thread _intakeThread;  // last: started when everything else is made
};

}  // namespace qcl
