// TelegramView: the bus monitor's telegram table, a log view that owns the bus monitor model. Its
// context menu depends on the clicked column: "Copy telegram as list" on the Telegram column, one
// "Create filter (...)" entry per filter kind the column offers (enabled where the telegram's
// protocol has that field), the L_Data.con toggle on the Service column and the LL-ACK toggle on
// the Control column, then the log view's copy and select actions.
//
// The bus monitor page puts the two show toggles into its settings menu, connects them and
// creates the filters the view asks for (createFilter). GUI thread only; the model takes its
// telegrams from other threads through its own queue.
#pragma once

#include "core/LogView.h"

#include <QString>

#include <cstdint>
#include <vector>

class QAction;

namespace qcl {

class BusMonitorModel;

// The kind a column without filter kinds offers: a disabled entry named "Unknown".
inline constexpr std::int32_t NoFilterKind = 0xFFFF;

// The filter kinds (FilterType) the column offers, in menu order.
std::vector<std::int32_t> filterKindsForColumn(int column);
// The kind's name in the menu, "Unknown" for a value that is no kind.
QString filterKindName(std::int32_t kind);
// The Telegram column's bytes as a list: "29 00 BC" gives "[0x29, 0x00, 0xBC]". Every single blank
// separates, so two blanks in a row give an element "0x" with nothing after it.
QString telegramBytesAsList(const QString& telegram);

class TelegramView : public LogView
{
    Q_OBJECT

public:
    explicit TelegramView(QWidget* parent = nullptr);

    BusMonitorModel* busMonitorModel() const { return _model; }
    QAction* actionShowLLAck() const { return _actionShowLLAck; }
    QAction* actionShowLDataCon() const { return _actionShowLDataCon; }

signals:
    void createFilter(int filterType);

public slots:
    // Copies the current Telegram cell as a list to the clipboard; any other cell copies nothing.
    void copyTelegramBufferAsList();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    BusMonitorModel* _model;
    QAction* _actionShowLLAck;
    QAction* _actionShowLDataCon;
};

}  // namespace qcl
