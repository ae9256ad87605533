// RowStore: the bus monitor's store of telegram rows, between the model and a persistent store.
//
// The model hands the new rows to addRows, a batch at a time; they go into a write queue that the
// implementation's writer thread takes in batches, and, when visible, into the window of the newest
// 1000 visible rows (RowBlock.h), so fresh rows are served from memory. The rows the window drops
// are served from memory too until the writer has written them: they are the positions right
// before the window's, and a table can still show them for a moment when the model's intake thread
// hands over many rows at once, or when the user looks back while the writer lags. The writer then
// lets them go, so that their memory is not given back on the GUI thread. Older rows are read back
// from the store file and cached in blocks. Rows are addressed by table position: the 0-based index
// among the rows that no filter hides, in recording order.
//
// The store also holds the recording's filter list as an immutable snapshot that the model's intake
// reads on the SDK's delivering threads while the GUI thread replaces it in one step.
//
// Threads: the GUI thread calls everything but the writer's five (takePendingRows,
// releaseDroppedRows, pendingRowCount, hasNoPendingRows, storePropertiesEnabled), and isOpen and
// addRows, which the model's intake thread also calls. The store mutex guards the write queue, the
// window and the dropped rows; the file operations of the implementation run after it is released.
// Lock order: this store's mutex before the implementation's own.
#pragma once

#include "filter/Filters.h"
#include "vormek/access/busmonitor/Row.h"
#include "vormek/access/busmonitor/RowBlock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qcl {

// Where findFilterMatch looks, from a table position.
enum SearchFilterMatch : int {
    SearchFirstMatch = 0,
    SearchPreviousMatch = 1,
    SearchNextMatch = 2,
    SearchLastMatch = 3,
};

class RowStore {
public:
    using Ptr = std::shared_ptr<RowStore>;

    RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    virtual ~RowStore();

    // --- What an implementation provides ---------------------------------------------------
    // Table position of the first, previous (before row), next (after row) or last visible row that
    // matches the expression, queued rows included; -1 when there is none. Parse errors pass to the
    // caller, and so does a search that could not run, with the reason.
    virtual int findFilterMatch(int row, int match, const std::string& expression) = 0;
    // Throws Poco::Exception with the reason when the store could not run the filter on its stored
    // rows: each statement that the re-apply and the four searches make from it, so that it is
    // refused where it is made instead of marking new telegrams otherwise than stored ones, or of
    // searching without an answer. The re-apply's with the filter's settings, the searches' in force
    // whatever its active flag (a search takes the filter from its expression).
    virtual void checkFilter(const AbstractFilter& filter) = 0;
    // A new empty store file, opened with its writer running; returns its path.
    virtual std::string createTemporary() = 0;
    // Makes a private copy of the telegram-list file and checks it, with the store file open and its
    // writer running as they are; throws the reason when the file is refused.
    virtual void checkFile(const std::string& path) = 0;
    // Opens the recording in the copy that checkFile just made of the file, loads its filter list,
    // starts the writer and returns the path to keep. On failure the previous store file is left as
    // it was.
    virtual std::string openFile(const std::string& path) = 0;
    // Writes the recording whose store file was just closed to the file to; returns to.
    virtual std::string copyTo(const std::string& from, const std::string& to) = 0;
    // Opens again the store file that closeFile just closed, to go on recording in it as in a file
    // just opened (numbering checked from its last number on); returns path, the path to keep.
    virtual std::string reopenFile(const std::string& path) = 0;
    // Stops the writer after it wrote what is queued, keeps the filter list in the file, closes it.
    virtual void closeFile(const std::string& path) = 0;
    virtual int storedRowCount() = 0;   // hidden rows included
    virtual int visibleRowCount() = 0;  // rows with a table position
    virtual int lastStoredNumber() = 0;
    // Appends the distinct stored property keys; keys is not emptied first.
    virtual void propertyKeys(std::vector<std::string>& keys) = 0;
    // Drops the file's content by starting a new empty store file, and reopens; returns its path.
    virtual std::string resetTemporaryFile() = 0;
    // Wakes the writer when enough rows are queued.
    virtual void notifyWriter() = 0;
    // The stored row at a table position with its stored properties (no packet), or empty.
    virtual RowPtr readRow(int position) = 0;
    // The stored rows at count positions from first with their stored properties, empty where the
    // file has none.
    virtual std::vector<RowPtr> readRows(int first, int count) = 0;
    // The stored properties of the row at a table position, as texts.
    virtual void readRowProperties(int position, vormek::utility::PropertyCollection& out) = 0;
    // Re-applies the current filter list to every stored row.
    virtual void clearFilterState() = 0;
    // Rows that could not be stored since the last call.
    virtual unsigned int takeUnstoredRowCount() = 0;
    // Whether a store file is open with its writer running.
    virtual bool writerRunning() const = 0;

    // --- GUI thread -------------------------------------------------------------------------
    void create();
    void close();
    // Opens a telegram-list file; returns its number of stored rows (negative when uncountable). A
    // refused file leaves the recording under way as it was, its writer running; any failure keeps
    // recording in the previous file and passes the exception on.
    int open(const std::string& path);
    // Writes the recording to the file and records on in the store file, which holds the same bytes;
    // returns the number of rows that could not be stored since the last save and so are missing
    // from the file. A filter list
    // that checkFilterList refuses, with which the file could not be opened, is refused before
    // anything is written or closed: an earlier file at the path stays as it was. A failure keeps
    // recording in the previous file and passes the exception on.
    unsigned int saveAs(const std::string& path);
    // Drops every row, queued ones too, and records on in a new empty store file. When no new file
    // can be started, the exception passes on and the recording stays as it was; when the old file
    // was already closed, the store is closed.
    void clear();
    void addRow(RowPtr row);
    // Any thread: the rows, in number order, queued for the writer and the visible ones held in the
    // window, in one step. The model's GUI thread hands over its batches so, and its intake thread
    // the rows the GUI thread has not taken while it was busy, so that a table following the newest
    // rows shows them from memory while the writer is still storing them. The caller keeps all rows
    // in number order and counts them into the table.
    void addRows(std::vector<RowPtr> rows);
    RowPtr row(int position);
    void rowProperties(int position, vormek::utility::PropertyCollection& out);
    int rowCount();
    int lastNumber();
    bool isOpen() const;
    const std::string& path() const;

    // The current filter list; a snapshot that later changes do not touch. Any thread.
    std::shared_ptr<const Filters> filters() const;
    // Replaces the filter list; with apply, re-applies it to the stored rows.
    void setFilters(const Filters& filters, bool apply);
    // Whether a telegram-list file can hold the list: throws Poco::Exception with the reason, naming
    // the first filter whose action is none of drop, hide and tag or that checkFilter refuses. Save
    // checks the live list with it, an open the list of the file.
    void checkFilterList(const Filters& filters);

    void enableStoreProperties(bool enable);
    bool storePropertiesEnabled() const;

    // --- Writer thread ----------------------------------------------------------------------
    // The rows the window had dropped when a batch was taken: once the batch is written, they are
    // in the file too (positions restarted since: generation).
    struct DroppedRows {
        std::size_t count = 0;
        std::uint64_t generation = 0;
    };
    // The queued rows, and the dropped rows they take to the file.
    DroppedRows takePendingRows(std::vector<RowPtr>& rows);
    // After the batch is written: lets its dropped rows go, on the calling thread.
    void releaseDroppedRows(const DroppedRows& written);
    std::size_t pendingRowCount() const;
    bool hasNoPendingRows() const;

private:
    // Closes the store file and records on in the one that the function opens and names; when that
    // fails, records on in the file just closed and passes the exception on.
    void recordIn(const std::function<std::string()>& openNext);
    // Marks the store open and starts the window after the stored visible rows.
    void markOpen();
    // After a failed open or save: records on in the store file that was just closed.
    void resume();
    // The rows held for positions (window, dropped rows, rows read back from the file) are no
    // longer what the positions hold; store mutex held.
    void forgetPositions();
    // The dropped row at the position, while it is not known to be in the file; store mutex held.
    RowPtr droppedRow(int position) const;

    std::atomic<bool> _open{false};
    std::atomic<bool> _storeProperties{true};
    std::string _path;
    std::shared_ptr<RowBlock> _window;
    std::vector<RowPtr> _writeQueue;
    std::vector<RowPtr> _droppedRows;  // by the window, until written; positions before the window's
    std::uint64_t _positionsGeneration = 0;
    mutable std::mutex _storeMutex;
    std::map<int, RowPtr> _rowCache;
    mutable std::mutex _filtersMutex;
    std::shared_ptr<const Filters> _filters;
};

}  // namespace qcl
