// The display side of the bus monitor model: cell texts, icons, fonts and colours per role, the
// header, and rowAt, through which every cell reaches its row.
#include "vormek/access/busmonitor/BusMonitorModel.h"

#include "core/Luminance.h"
#include "vormek/access/busmonitor/BusMonitorTexts.h"
#include "vormek/access/busmonitor/TelegramInterpreter.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPixmapCache>

namespace qcl {

namespace {

// Looked up by name at the first call only; later calls reuse the kept reference.
Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.BusmonitorModel");
    return instance;
}

// One entry per column; the texts are only marked with QT_TR_NOOP here and translated where
// headerData calls tr.
struct ColumnName {
    const char* shortName;  // header text; nullptr where the header shows an icon
    const char* userName;   // the short name under Qt::UserRole
    const char* longName;   // tool tip
};

// Indexed by the Column value, so the entries must keep the enum's order: entry 3 is Telegram and
// entry 22 is LL-Ack. Protocol and Direction have no short name because their headers show an icon
// under Qt::DecorationRole.
const ColumnName Columns[BusMonitorModel::ColumnCount] = {
    {QT_TR_NOOP("Sec"), QT_TR_NOOP("Sec"), QT_TR_NOOP("Telegram secure or plain")},
    {QT_TR_NOOP("Num"), QT_TR_NOOP("Num"), QT_TR_NOOP("Number")},
    {nullptr, QT_TR_NOOP("Protocol"), QT_TR_NOOP("Protocol")},
    {QT_TR_NOOP("Telegram"), QT_TR_NOOP("Telegram"), QT_TR_NOOP("Telegram")},
    {QT_TR_NOOP("Interface"), QT_TR_NOOP("Interface"), QT_TR_NOOP("Capture Interface")},
    {nullptr, QT_TR_NOOP("Direction"), QT_TR_NOOP("Direction")},
    {QT_TR_NOOP("Timestamp"), QT_TR_NOOP("Timestamp"), QT_TR_NOOP("Timestamp")},
    {QT_TR_NOOP("Service"), QT_TR_NOOP("Service"), QT_TR_NOOP("Service")},
    {QT_TR_NOOP("Start"), QT_TR_NOOP("Start"), QT_TR_NOOP("KIVO Start Item")},
    {QT_TR_NOOP("No"), QT_TR_NOOP("No"), QT_TR_NOOP("KIVO Number of Items")},
    {QT_TR_NOOP("Src-Addr"), QT_TR_NOOP("Src-Addr"), QT_TR_NOOP("KNX Source Address")},
    {QT_TR_NOOP("Dest-Addr"), QT_TR_NOOP("Dest-Addr"), QT_TR_NOOP("KNX Destination Address")},
    {QT_TR_NOOP("Control"), QT_TR_NOOP("Control"), QT_TR_NOOP("KNX Control Flags")},
    {QT_TR_NOOP("Prio"), QT_TR_NOOP("Prio"), QT_TR_NOOP("KNX Priority")},
    {QT_TR_NOOP("H-Cnt"), QT_TR_NOOP("H-Cnt"), QT_TR_NOOP("KNX Hop Counter")},
    {QT_TR_NOOP("TPCI"), QT_TR_NOOP("TPCI"), QT_TR_NOOP("KNX TPCI")},
    {QT_TR_NOOP("TL-Seq"), QT_TR_NOOP("TL-Seq"), QT_TR_NOOP("KNX Transport Layer Sequence Number")},
    {QT_TR_NOOP("Sec-Service"), QT_TR_NOOP("Sec-Service"), QT_TR_NOOP("KNX Security Service")},
    {QT_TR_NOOP("Sec-SeqNr"), QT_TR_NOOP("Sec-SeqNr"), QT_TR_NOOP("KNX Security Sequence Number")},
    {QT_TR_NOOP("APCI"), QT_TR_NOOP("APCI"), QT_TR_NOOP("KNX APCI")},
    {QT_TR_NOOP("AL-Data"), QT_TR_NOOP("AL-Data"), QT_TR_NOOP("Application Layer Data")},
    {QT_TR_NOOP("Additional-Info"), QT_TR_NOOP("Additional-Info"), QT_TR_NOOP("Additional Info")},
    {QT_TR_NOOP("LL-Ack"), QT_TR_NOOP("LL-Ack"), QT_TR_NOOP("KNX Link Layer Ack")},
};

// Ints, as returned under Qt::TextAlignmentRole; each joins a horizontal flag with vertical
// centring.
constexpr int AlignLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int AlignRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int AlignCentre = Qt::AlignHCenter | Qt::AlignVCenter;

// A resource image from Qt's pixmap cache by its path: the view asks for one in every row it paints,
// and QPixmap(path) looks the file up each time before it finds the cached image.
QPixmap resourcePixmap(const QString& path)
{
    QPixmap pixmap;
    // On a miss the image is loaded and kept under its path, so the next call for that path finds
    // it while the cache still holds it.
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap.load(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

QVariant pixmap(const QString& path)
{
    // An empty path gives an invalid QVariant, so the cell shows no icon; displayText relies on
    // protocolIconPath being empty for protocols shown as text.
    return path.isEmpty() ? QVariant() : QVariant(resourcePixmap(path));
}

}  // namespace

QFont BusMonitorModel::cellFont()
{
    // Every cell's font starts from this one; FontRole adds bold or italic, and the page measures
    // the Num column's width with it, so changing it changes that width too.
    return QFont(QStringLiteral("Courier New"));
}

QVariant BusMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // Tested before the range check, so every section, even one out of range, gets an alignment:
    // centred for TL-Seq, left for all others.
    if (role == Qt::TextAlignmentRole)
        return section == ColumnSequenceNumber ? AlignCentre : AlignLeft;
    if (section < 0 || section >= ColumnCount)
        return {};
    const ColumnName& column = Columns[section];
    switch (role) {
    case Qt::DisplayRole:
        // The icon columns have a null short name and show an empty text beside their icon.
        return column.shortName ? tr(column.shortName) : QString();
    case Qt::UserRole:
        // Unlike DisplayRole, this gives a name for every column, including the icon columns.
        return tr(column.userName);
    case Qt::DecorationRole:
        if (section == ColumnProtocol)
            return QPixmap(QStringLiteral(":/images/protocol.png"));
        if (section == ColumnDirection)
            return QPixmap(QStringLiteral(":/images/direction.png"));
        return {};
    case Qt::ToolTipRole:
    case Qt::WhatsThisRole:
        return tr(column.longName);
    default:
        return {};
    }
}

QVariant BusMonitorModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // A row that cannot be read or interpreted gives an empty cell under every role; a view calls
    // this for every visible cell, so nothing is logged here.
    try {
        return cellData(index, role);
    } catch (...) {
        return {};
    }
}

QVariant BusMonitorModel::cellData(const QModelIndex& index, int role) const
{
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Each role fetches the row through rowAt on its own, which may read the store's file, so
        // only the roles that need the row ask for it.
        return displayText(*rowAt(index.row()), column);
    case Qt::DecorationRole: {
        // Tested first, so the other columns answer without reading the row.
        if (column != ColumnSecurity && column != ColumnDirection && column != ColumnProtocol)
            return {};
        const RowPtr row = rowAt(index.row());
        if (column == ColumnSecurity)
            return row->protocol == QLatin1String("kivo.host_security")
                       ? pixmap(QStringLiteral(":/images/shield_small.png"))
                       : QVariant();
        if (column == ColumnDirection) {
            // Rows of protocol "tag" get no direction icon.
            if (row->protocol == QLatin1String("tag"))
                return {};
            // Any direction other than "Rx", an empty one included, gets the down arrow.
            return pixmap(row->direction == QLatin1String("Rx") ? QStringLiteral(":/images/up.png")
                                                                : QStringLiteral(":/images/down.png"));
        }
        return pixmap(protocolIconPath(row->protocol));
    }
    case Qt::FontRole: {
        const RowPtr row = rowAt(index.row());
        QFont font = cellFont();
        // Bold and italic count only for a row a filter claimed; the flags of an unclaimed row are
        // ignored.
        if (row->is_filtered) {
            font.setBold(row->is_bold);
            font.setItalic(row->is_italic);
        }
        return font;
    }
    case Qt::TextAlignmentRole:
        if (column == ColumnSequenceNumber || column == ColumnControl)
            return AlignCentre;
        if (column == ColumnStartItem || column == ColumnNumberOfItems)
            return AlignRight;
        // Every other column returns nothing, so the view's default alignment applies.
        return {};
    case Qt::BackgroundRole: {
        const RowPtr row = rowAt(index.row());
        // The colour string is parsed by QColor; an unclaimed row or an empty string keeps the
        // view's background.
        if (row->is_filtered && !row->color.isEmpty())
            return QColor(row->color);
        return {};
    }
    case Qt::ForegroundRole: {
        const RowPtr row = rowAt(index.row());
        // Same condition as the background: on a colour darker than LightTextLuminanceLimit the
        // text turns white to stay readable; lighter colours keep the default text colour.
        if (row->is_filtered && !row->color.isEmpty() && luminance(QColor(row->color)) < LightTextLuminanceLimit)
            return QColor(Qt::white);
        return {};
    }
    default:
        return {};
    }
}

QVariant BusMonitorModel::displayText(const Row& row, int column) const
{
    switch (column) {
    // Zero-padded to at least four digits: 7 becomes "0007", while 12345 stays "12345".
    case ColumnNumber: return QString::fromStdString(fmt::format("{:04}", row.number));
    // A protocol with an icon shows no text, so the cell shows either the icon or the name, never
    // both.
    case ColumnProtocol: return protocolIconPath(row.protocol).isEmpty() ? QVariant(row.protocol) : QVariant();
    case ColumnTelegram: return row.telegram_string;
    case ColumnInterface: return row.interface;
    case ColumnTimestamp: return timestampText(Poco::Timestamp::fromUtcTime(row.timestamp));
    case ColumnService: return row.service;
    case ColumnStartItem: return row.start_item;
    case ColumnNumberOfItems: return row.number_of_items;
    case ColumnSourceAddress: return row.source_address;
    case ColumnDestinationAddress: return row.destination_address;
    case ColumnControl: return row.control;
    case ColumnPriority: return row.priority;
    // The Hop Count column shows the row's routing_count.
    case ColumnHopCount: return row.routing_count;
    case ColumnTpci: return row.tpci;
    case ColumnSequenceNumber: return row.sequence_no;
    case ColumnSecurityService: return row.security_service;
    case ColumnSecuritySequenceNumber: return row.security_sequence_no;
    case ColumnApci: return row.apci;
    case ColumnApplicationData: return row.al_data;
    case ColumnAdditionalInfo: return row.additional_info;
    case ColumnLinkLayerAck: return row.ll_ack;
    // Security and Direction fall here: they show only an icon.
    default: return {};
    }
}

std::shared_ptr<Row> BusMonitorModel::rowAt(int row) const
{
    RowPtr found = _store->row(row);
    // A missing row is logged and replaced by a fresh empty Row, so callers can dereference
    // without a null check; the empty row is not stored, so the next call looks again.
    if (!found) {
        logger().error(fmt::format("Unable to find row for index {}", row), __FILE__, __LINE__);
        return std::make_shared<Row>();
    }
    // The properties must be in place before the two texts are derived from them. The flag is set
    // on the shared row, so later calls, and every holder of the same pointer, skip this work.
    if (!found->interpreted) {
        if (found->properties.isEmpty())
            _store->rowProperties(row, found->properties);
        found->security_service = TelegramInterpreter::securityServiceText(found->properties);
        found->security_sequence_no = TelegramInterpreter::securitySequenceText(found->properties);
        found->interpreted = true;
    }
    return found;
}

}  // namespace qcl
