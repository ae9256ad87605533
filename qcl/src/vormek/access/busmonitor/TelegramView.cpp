/*
 * The bus monitor's table view, which owns its BusMonitorModel and two checkable toggles for
 * LL-ACKs and L_Data.con. Its context menu reads the clicked row's properties from the model. It
 * offers "Copy telegram as list" on the telegram column and one "Create filter" entry for each
 * kind the column allows. An entry is enabled only when canCreateFilter accepts the cell text,
 * protocol and frame name, and choosing it emits createFilter with that kind. The view's own
 * actions come last in the menu.
 */
#include "vormek/access/busmonitor/TelegramView.h"

#include "core/ExceptionMessage.h"
#include "filter/FilterSettings.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

#include <string>

namespace qcl {

namespace {

// Whether a "Create filter" entry of the kind can make a filter from the clicked cell.
bool canCreateFilter(std::int32_t kind, const QString& cellText, const std::string& protocol,
                     const std::string& frameName)
{
    // An empty cell gives nothing to filter on, whatever the kind.
    if (cellText.isEmpty())
        return false;
    // Every kind whose value lies between the bounds counts, so the numeric order of the
    // filter-kind constants matters.
    const bool knxKind = kind >= FilterTypeMessageCode && kind <= FilterTypeApci;
    // KNX kinds fit raw "knx" frames and KNXnet/IP tunnelling or device configuration requests,
    // e.g. a Source filter on a "kivo" row stays disabled.
    const bool knxFrame = protocol == "knx" || (protocol == "KNXnet/IP" && (frameName == "TunnellingRequest" ||
                                                                            frameName == "DeviceConfigurationRequest"));
    if (knxKind && knxFrame)
        return true;
    const bool kivoKind = kind >= FilterTypeKivoService && kind <= FilterTypeKivoNumberOfItems;
    // The interface kind fits every protocol, as long as the cell is not empty.
    return (protocol == "kivo" && kivoKind) || kind == FilterTypeInterface;
}

std::string textProperty(const vormek::utility::PropertyCollection& properties, const std::string& key)
{
    // An absent key gives the empty text, so an unknown protocol simply matches none of the tests.
    return properties.getProperty(key, std::string()).convert<std::string>();
}

}  // namespace

std::vector<std::int32_t> filterKindsForColumn(int column)
{
    switch (column) {
    case BusMonitorModel::ColumnInterface:
        return {FilterTypeInterface};
    case BusMonitorModel::ColumnService:
        return {FilterTypeMessageCode, FilterTypeKivoService};
    case BusMonitorModel::ColumnStartItem:
        return {FilterTypeKivoStartItem};
    case BusMonitorModel::ColumnNumberOfItems:
        return {FilterTypeKivoNumberOfItems};
    case BusMonitorModel::ColumnSourceAddress:
        return {FilterTypeSource};
    case BusMonitorModel::ColumnDestinationAddress:
        return {FilterTypeDestination};
    case BusMonitorModel::ColumnHopCount:
        return {FilterTypeHopCount};
    case BusMonitorModel::ColumnTpci:
        return {FilterTypeTpdu};
    case BusMonitorModel::ColumnApci:
        return {FilterTypeApci};
    default:
        // Columns without a filter kind still give one entry, holding NoFilterKind, so the menu
        // lists a "Create filter" entry for them too.
        return {NoFilterKind};
    }
}

QString filterKindName(std::int32_t kind)
{
    switch (kind) {
    case FilterTypeCustom:
        return QStringLiteral("Custom");
    case FilterTypeMessageCode:
        return QStringLiteral("KNX Message Code");
    case FilterTypeSource:
        return QStringLiteral("KNX Source Address");
    case FilterTypeDestination:
        return QStringLiteral("KNX Destination Address");
    case FilterTypeHopCount:
        return QStringLiteral("KNX Hop Count");
    case FilterTypeTpdu:
        return QStringLiteral("KNX TPDU");
    case FilterTypeApci:
        return QStringLiteral("KNX APCI");
    case FilterTypeKivoService:
        return QStringLiteral("KIVO Service");
    case FilterTypeKivoStartItem:
        return QStringLiteral("KIVO Start Item");
    case FilterTypeKivoNumberOfItems:
        return QStringLiteral("KIVO Number of Items");
    case FilterTypeInterface:
        return QStringLiteral("Interface");
    default:
        return QStringLiteral("Unknown");
    }
}

QString telegramBytesAsList(const QString& telegram)
{
    QStringList parts = telegram.split(QLatin1Char(' '));
    for (QString& part : parts)
        part.prepend(QLatin1String("0x"));
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

TelegramView::TelegramView(QWidget* parent)
    : LogView(parent)
    , _model(new BusMonitorModel(this))
    , _actionShowLLAck(new QAction(tr("Show KNX LL-ACKs"), this))
    , _actionShowLDataCon(new QAction(tr("Show KNX L_Data.con"), this))
{
    setModel(_model);
    // Both toggles start checked.
    for (QAction* action : {_actionShowLLAck, _actionShowLDataCon}) {
        action->setCheckable(true);
        action->setChecked(true);
    }
}

void TelegramView::copyTelegramBufferAsList()
{
    try {
        const QModelIndex index = currentIndex();
        // Only the telegram column is copied; a current cell in any other column leaves the
        // clipboard unchanged.
        if (index.isValid() && index.column() == BusMonitorModel::ColumnTelegram)
            QApplication::clipboard()->setText(telegramBytesAsList(index.data().toString()), QClipboard::Clipboard);
    } catch (...) {
        warnCurrentException(this);
    }
}

void TelegramView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) {
        vormek::utility::PropertyCollection properties;
        // The model fills the collection for the clicked row, giving its protocol and frame name.
        _model->telegramProperties(index.row(), properties);
        const std::string protocol = textProperty(properties, "frame.protocol");
        const std::string frameName = textProperty(properties, "frame.name");
        if (index.column() == BusMonitorModel::ColumnTelegram) {
            QAction* copy = menu.addAction(tr("Copy telegram as list"), this, &TelegramView::copyTelegramBufferAsList);
            // Rows of protocol "tag" get the entry, but disabled.
            copy->setEnabled(protocol != "tag");
        }
        const QString cellText = index.data().toString();
        for (std::int32_t kind : filterKindsForColumn(index.column())) {
            QAction* entry = menu.addAction(tr("Create filter (%1)").arg(filterKindName(kind)));
            entry->setEnabled(canCreateFilter(kind, cellText, protocol, frameName));
            connect(
                entry, &QAction::triggered, entry, [this, kind] { emit createFilter(kind); }, Qt::DirectConnection);
        }
        if (index.column() == BusMonitorModel::ColumnService) {
            menu.addSeparator();
            // The toggle actions belong to the view, not the menu, so their checked state lasts
            // across menus.
            menu.addAction(_actionShowLDataCon);
        } else if (index.column() == BusMonitorModel::ColumnControl) {
            menu.addSeparator();
            menu.addAction(_actionShowLLAck);
        }
    }
    // A separator is added only when entries come before the view's own actions.
    if (!menu.actions().isEmpty())
        menu.addSeparator();
    menu.addActions(actions());
    // Blocks until the user chooses an entry or closes the menu.
    menu.exec(event->globalPos());
}

}  // namespace qcl
