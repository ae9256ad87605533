// BusMonitorPage: the bus monitor's document page. It records every telegram that the capture
// interfaces chosen in its selection button and bar receive or send into the telegram table
// (TelegramView over BusMonitorModel) and offers around it: Clear, Save and Save As of the
// recording as a telegram-list file, the filter panel with its search for matching rows, the
// detail view with the selected telegram's field tree, a settings menu with the LL-ACK and
// L_Data.con toggles, status texts with the row count and the selection, the count of telegrams the
// recording lost because the monitor could not keep up, and printing and text export of the table
// for a host. While a Save or an Apply runs, a bar over the table shows that it is busy and how far
// it is (BusyIndication.h).
//
// The main window builds it when the bus monitor view is on and calls newDocument, which attaches
// the capture; an accepted close detaches it. The page holds no telegrams itself: rows, filters and
// the modified flag live in the model. Threads: the capture callback runs on the ports' delivering
// threads and only calls the model's addTelegram; everything else runs on the GUI thread.
#pragma once

#include "core/AbstractDocument.h"
#include "vormek/access/busmonitor/RowStore.h"

#include <QItemSelection>
#include <QModelIndex>

#include <string>

class QMenu;
class QProgressBar;

namespace Ui {
class BusMonitorPage;
}

namespace qcl {

class BusMonitorModel;

class BusMonitorPage : public AbstractDocument
{
    Q_OBJECT

public:
    // With extendedOptions the filter panel offers "Custom" filters and the settings menu the
    // switch that keeps the filter properties out of the store.
    explicit BusMonitorPage(bool extendedOptions = false, QWidget* parent = nullptr);
    ~BusMonitorPage() override;

    void setSaveButtonsVisible(bool visible);
    // Delivers the packets of the checked capture interfaces to the model, or stops delivering.
    void connectPacketSource();
    void disconnectPacketSource();

    BusMonitorModel* model() const;
    QMenu* settingsMenu() const { return _settingsMenu; }

    QString defaultName() const override;
    QStringList fileExtensions() const override;
    QStringList fileTypeNames() const override;
    QStringList exportExtensions() const override;
    QStringList exportTypeNames() const override;
    void initDocument() override;
    bool openFile(const QString& path) override;
    bool saveFile(const QString& path) override;
    bool isModified() const override;
    // Prints the table's visible columns; throws when it has more rows than can be printed.
    void print() override;
    // Writes every column as text, separated as the file name says; false when not written.
    bool exportText(const QString& fileName) override;

public slots:
    void onActivated() override;
    void on_buttonDetailView_toggled(bool checked);
    void onDoubleClicked(const QModelIndex& index);
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void onFilterApply();
    void onSearchFilterMatch(SearchFilterMatch where, std::string filter);
    void showLLAck(bool show);
    void showLDataCon(bool show);
    void createFilter(int filterType);
    void clear();
    // Shows the count of lost telegrams in a line of its own above the table, wrapped to the page's
    // width, so that no count widens the page; nothing for 0.
    void showLostTelegrams(unsigned int count);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSettingsMenu();
    void connectWidgets();
    // The current row's properties to the filter panel and its field tree or comment to the detail
    // view.
    void showDetails(bool toFilters, bool toDetails);
    // The two show toggles follow the built-in filters' active flags.
    void updateShowActions();

    Ui::BusMonitorPage* _ui;
    QMenu* _settingsMenu;
    QProgressBar* _busyBar;  // over the table while a Save or an Apply runs
    bool _extendedOptions;
};

// A time span as the selection's status text shows it: total hours, then minutes, seconds and
// milliseconds ("1h 02min 03s 456ms").
QString timeSpanText(std::int64_t microseconds);

}  // namespace qcl
