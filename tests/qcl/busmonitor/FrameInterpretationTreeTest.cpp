// The field tree of a recorded telegram: the generic tree item model under it (lazy ids, parents,
// roles, a failing item), and the rows the builders make for KNX cEMI, bus-monitor, transport,
// object-server and comment telegrams.
#include "vormek/access/busmonitor/FrameInterpretationModel.h"
#include "vormek/access/busmonitor/FrameInterpretationTree.h"

#include "qtsupport/FailOnQtWarning.h"
#include "support/LogCapture.h"
#include "support/busmon/BusmonPackets.h"

#include "utility/PropertyAttributes.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qcl {
namespace {

namespace busmon = talvo::test::busmon;

// One line per row, indented by depth: "name | raw | interpreted".
void dump(const QAbstractItemModel& model, const QModelIndex& parent, int depth, std::vector<std::string>& lines)
{
    // Depth-first walk: each row prints columns 0, 1 and 2 joined by " | ", indented two spaces
    // per depth level, and then its children, which hang under the column-0 index.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex name = model.index(row, 0, parent);
        lines.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + name.data().toString().toStdString() +
                        " | " + model.index(row, 1, parent).data().toString().toStdString() + " | " +
                        model.index(row, 2, parent).data().toString().toStdString());
        dump(model, name, depth + 1, lines);
    }
}

std::vector<std::string> dump(const QAbstractItemModel& model)
{
    std::vector<std::string> lines;
    dump(model, QModelIndex(), 0, lines);
    return lines;
}

// The view is fed the packet's property collection, as the store would give it.
vormek::utility::PropertyCollection describe(const vormek::connector::PacketPtr& packet)
{
    return packet->toPropertyCollection();
}

// An item whose display text comes from a function, which may throw.
class ScriptedItem : public TreeItem {
public:
    // Unset, every column's data is an invalid QVariant.
    std::function<QVariant(int)> text;
    bool noted = false;
    bool highlighted = false;
    bool struck = false;
    bool editable = false;

    QVariant data(int column) const override { return text ? text(column) : QVariant(); }
    bool hasNote(int) const override { return noted; }
    QString note(int) const override { return QStringLiteral("note"); }
    bool isHighlighted(int) const override { return highlighted; }
    bool isStrikeOut(int) const override { return struck; }
    // Only column 1 can be edited, even with editable set.
    bool isEditable(int column) const override { return editable && column == 1; }
};

class TwoColumnModel : public AbstractTreeItemModel {
public:
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 2; }
};

class TreeItemModelTest : public talvo::test::FailOnQtWarning {
protected:
    // appendChild takes the parent pointer; the typed child is returned so a test can script its
    // fields.
    std::shared_ptr<ScriptedItem> add(const TreeItem::Ptr& parent)
    {
        auto item = std::make_shared<ScriptedItem>();
        TreeItem::appendChild(parent, item);
        return item;
    }

    TwoColumnModel model;
};

TEST_F(TreeItemModelTest, IdsAreHandedOutLazilyAndKeptUntilReset)
{
    EXPECT_EQ(model.rowCount(), 0);
    auto first = add(model.rootItem());
    auto second = add(model.rootItem());
    auto child = add(first);
    // The tester walks the tree and so hands out ids in its own order, which is why the id checks
    // below use a fresh model.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    // The tester has walked the tree; a fresh model shows the lazy order directly.
    TwoColumnModel fresh;
    auto a = add(fresh.rootItem());
    auto b = add(fresh.rootItem());
    auto c = add(b);
    // Ids are handed out when an item is first reached through index(), starting at 1: asking for
    // row 1 first gives b id 1, and a then gets 2.
    EXPECT_EQ(fresh.index(1, 0).internalId(), 1u);
    EXPECT_EQ(fresh.index(0, 0).internalId(), 2u);
    // An id belongs to the item, not the cell, so column 1 of b repeats 1.
    EXPECT_EQ(fresh.index(1, 1).internalId(), 1u);  // the same item keeps its id
    const QModelIndex inner = fresh.index(0, 0, fresh.index(1, 0));
    EXPECT_EQ(inner.internalId(), 3u);
    EXPECT_EQ(fresh.parent(inner), fresh.index(1, 0));
    EXPECT_FALSE(fresh.parent(fresh.index(0, 0)).isValid());
    // Only column-0 indexes have children; the column-1 index of b reports none.
    EXPECT_EQ(fresh.rowCount(fresh.index(1, 1)), 0);
    EXPECT_EQ(fresh.rowCount(fresh.index(1, 0)), 1);
    EXPECT_EQ(fresh.itemFromId(3), c);
    // An id never handed out finds no item.
    EXPECT_EQ(fresh.itemFromId(99), nullptr);
    EXPECT_EQ(c->row(), 0);
    EXPECT_EQ(b->row(), 1);

    fresh.rootItem()->setProperty("owner", std::string("page"));
    // A reset drops the children and their ids but keeps the root's properties, including its
    // TreeItemType.
    fresh.reset();
    EXPECT_EQ(fresh.rowCount(), 0);
    EXPECT_EQ(fresh.itemFromId(1), nullptr);
    EXPECT_EQ(fresh.rootItem()->getProperty("owner").convert<std::string>(), "page");
    EXPECT_EQ(fresh.rootItem()->getProperty("TreeItemType").convert<std::string>(), "TreeItem");
    auto again = add(fresh.rootItem());
    // After a reset, ids start again at 1.
    EXPECT_EQ(fresh.index(0, 0).internalId(), 1u);
    (void)a;
    (void)second;
    (void)child;
}

TEST_F(TreeItemModelTest, RolesFollowTheItem)
{
    auto item = add(model.rootItem());
    item->text = [](int column) { return QVariant(QStringLiteral("c%1").arg(column)); };
    item->noted = true;
    item->highlighted = true;
    item->struck = true;
    item->editable = true;
    auto plain = add(model.rootItem());
    const QModelIndex index = model.index(0, 1);
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), "c1");
    EXPECT_EQ(index.data(Qt::EditRole).toString(), "c1");
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), "note");
    EXPECT_EQ(index.data(Qt::WhatsThisRole).toString(), "note");
    // With highlight and strike-out both set, the cell has a yellow background, a red foreground
    // and a struck-out font.
    EXPECT_EQ(index.data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(index.data(Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_TRUE(model.flags(index) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    // UserRole carries the item itself, through the registered TreeItem::Ptr metatype.
    EXPECT_EQ(index.data(Qt::UserRole).value<TreeItem::Ptr>(), item);
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<TreeItem::Ptr>()), "qcl::TreeItem::Ptr");

    const QModelIndex other = model.index(1, 0);
    // An item without text or flags gives invalid data for every role except UserRole.
    for (int role : {Qt::DisplayRole, Qt::ToolTipRole, Qt::BackgroundRole, Qt::ForegroundRole, Qt::FontRole})
        EXPECT_FALSE(other.data(role).isValid()) << role;
    EXPECT_EQ(other.data(Qt::UserRole).value<TreeItem::Ptr>(), plain);
    EXPECT_FALSE(QModelIndex().data().isValid());
}

TEST_F(TreeItemModelTest, AFailingItemShowsAnEmptyCellAndOneWarningPerRequest)
{
    talvo::test::LogCapture log("qcl.core.AbstractTreeItemModel");
    auto item = add(model.rootItem());
    ScriptedItem* self = item.get();
    // Capturing the raw pointer rather than the shared item keeps the item from holding a pointer
    // to itself.
    item->text = [self](int column) -> QVariant {
        if (column == 0)
            return QString::fromStdString(self->getProperty("missing").convert<std::string>());
        // A std::runtime_error is logged as the bare text without "boom", as the second warning
        // check shows.
        throw std::runtime_error("boom");
    };
    EXPECT_FALSE(model.index(0, 0).data().isValid());
    EXPECT_FALSE(model.index(0, 1).data().isValid());
    const auto warnings = log.texts(Poco::Message::PRIO_WARNING);
    // Each data() call that throws gives one warning and an invalid cell.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("Unexpected Exception in data(): Not found", 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1], "Unexpected Exception in data()");
}

class FrameTreeTest : public talvo::test::FailOnQtWarning {
protected:
    std::vector<std::string> build(const vormek::utility::PropertyCollection& collection)
    {
        view.setPropertyCollection(collection);
        return dump(*view.model());
    }

    FrameInterpretationView view;
    // Declared after view, so it is built after it and watches every reset that a build causes;
    // the Warning mode reports problems as Qt warnings.
    QAbstractItemModelTester tester{view.model(), QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(FrameTreeTest, EmptyCollectionAndCommentRow)
{
    EXPECT_TRUE(build(vormek::utility::PropertyCollection()).empty());
    const auto lines = build(describe(busmon::commentPacket("KNX bus connected")));
    ASSERT_EQ(lines.size(), 1u);
    // A comment packet gives a single "tag" row of zero bytes; only the start of the interpreted
    // text is checked.
    EXPECT_EQ(lines[0].rfind("tag | 0 Byte(s) | ", 0), 0u) << lines[0];
    const QAbstractItemModel& model = *view.model();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "");
    // Column 1's header is an empty but valid string; column 3 lies beyond the three columns, and
    // vertical headers give nothing.
    EXPECT_TRUE(model.headerData(1, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(model.columnCount(), 3);
}

TEST_F(FrameTreeTest, KnxDataTelegramInTheLpduOrderWithNestedFrames)
{
    busmon::LData telegram;
    telegram.tpdu = busmon::apdu(0x080, {0x0C, 0x1A});  // A_GroupValue_Write of two bytes
    const auto lines = build(describe(busmon::knxPacket(telegram.cemi())));
    const std::vector<std::string> top = {
        "KNX cEMI | 13 Byte(s) | 29 00 BC E0 11 05 0A 03 03 00 80 0C 1A",
        "  MessageCode | 0x29 | L-Data.ind",
        "  AdditionalInfoLength | 0 | ",
        "  AdditionalInfo | 0 Byte(s) | ",
        "  ControlField1 | 1 Byte(s) | BC",
    };
    ASSERT_GT(lines.size(), top.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), top);
    std::vector<std::string> fields;
    // Exactly two leading spaces mark a depth-1 row; the name runs up to the next space.
    for (const std::string& line : lines)
        if (line.rfind("  ", 0) == 0 && line[2] != ' ')
            fields.push_back(line.substr(2, line.find(' ', 2) - 2));
    EXPECT_EQ(fields, (std::vector<std::string>{"MessageCode", "AdditionalInfoLength", "AdditionalInfo", "ControlField1",
                                                "ControlField2", "Source", "Destination", "Tpdu", "Apdu"}));
    const auto apdu = std::find(lines.begin(), lines.end(), "  Apdu | 4 Byte(s) | 00 80 0C 1A");
    ASSERT_NE(apdu, lines.end());
    // Searching from the Apdu row shows that the two data bytes appear as a row two levels deep
    // after it.
    EXPECT_NE(std::find(apdu, lines.end(), "    Data | 2 Byte(s) | 0C 1A"), lines.end());

    // The top rows and their children are open, the grandchildren closed.
    const QAbstractItemModel& model = *view.model();
    const QModelIndex root = model.index(0, 0);
    EXPECT_TRUE(view.isExpanded(root));
    // Row 4 under the root is ControlField2 in the field order checked above.
    EXPECT_TRUE(view.isExpanded(model.index(4, 0, root)));
}

TEST_F(FrameTreeTest, BusmonitorAndTransportFramesUseTheirFixedOrder)
{
    busmon::LData telegram;
    const auto monitor = build(describe(busmon::knxPacket(busmon::busmonitor(telegram.tp1Frame()))));
    ASSERT_FALSE(monitor.empty());
    EXPECT_EQ(monitor[1], "  MessageCode | 0x2B | L-Busmon.ind");
    std::vector<std::string> names;
    for (const std::string& line : monitor)
        if (line.rfind("  ", 0) == 0 && line[2] != ' ')
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
    EXPECT_EQ(names.back(), "Checksum");
    // The field order uses raw property keys; the transport frame lists three.
    EXPECT_EQ(frameTreeFieldNames(vormek::frame::KnxProtocolId, "Transport"),
              (std::vector<std::string>{"additional_info_length", "additional_info", "apdu"}));
    // An unknown protocol still gets the 11-name Busmonitor order.
    EXPECT_EQ(frameTreeFieldNames(vormek::frame::UnknownProtocol, "Busmonitor").size(), 11u);
}

TEST_F(FrameTreeTest, ObjectServerItemsAreDecodedFromTheDataText)
{
    vormek::utility::PropertyCollection kivo;
    kivo.setProperty("frame.protocol", std::string("kivo"));
    kivo.setProperty("frame.name", std::string("GetParameterByte.res"));
    kivo.setProperty("frame.size", 8);
    kivo.setProperty("frame.data", std::vector<unsigned char>{0xF0, 0x87, 0x00, 0x00, 0x00, 0x02, 0x0A, 0xFF});
    kivo.setProperty("main_service", Poco::UInt8(0xF0));
    kivo.setProperty("sub_service", Poco::UInt8(0x87));
    kivo.setProperty("start_item", Poco::UInt16(0));
    kivo.setProperty("number_of_items", Poco::UInt16(2));
    // Text data is split into hexadecimal pieces, with or without "0x", giving 10 and 255; each
    // becomes a numbered "Byte" row.
    kivo.setProperty("data", std::string("0A 0xff"));
    EXPECT_EQ(build(kivo), (std::vector<std::string>{
                               "KIVO | 8 Byte(s) | F0 87 00 00 00 02 0A FF",
                               "  MainService | 0xF0 | KIVO",
                               "  SubService | 0x87 | GetParameterByte.res",
                               "  StartItem | 0 | ",
                               "  NumberOfItems | 2 | ",
                               "  1. Byte | 10 | ",
                               "  2. Byte | 255 | ",
                           }));
    // A byte vector works as data too.
    kivo.setProperty("data", std::vector<unsigned char>{0x01, 0x02});
    EXPECT_EQ(build(kivo).back(), "  2. Byte | 2 | ");
}

// A failing build ends the model reset it began and keeps what it built; the view stays usable.
TEST_F(FrameTreeTest, AFailingBuildEndsTheResetAndKeepsTheRowsBuilt)
{
    const struct {
        const char* name;
        const char* key;
        Poco::Dynamic::Var value;
        std::size_t rowsKept;
    } cases[] = {
        {"missing message code", "message_code", Poco::Dynamic::Var(), 1},
        {"message code as text", "message_code", std::string("L-Data"), 1},
        {"data piece not hexadecimal", "data", std::string("0A  FF"), 5},
        {"data neither text nor bytes", "data", 3.5, 5},
    };
    busmon::LData telegram;
    const vormek::utility::PropertyCollection knx = describe(busmon::knxPacket(telegram.cemi()));
    for (const auto& c : cases) {
        vormek::utility::PropertyCollection collection = knx;
        // For the data cases, the KNX collection is turned into an object-server one, so the build
        // gets past its header fields and fails on the data.
        if (std::string(c.key) == "data") {
            collection.setProperty("frame.protocol", std::string("kivo"));
            collection.setProperty("main_service", Poco::UInt8(0xF0));
            collection.setProperty("sub_service", Poco::UInt8(0x87));
            collection.setProperty("start_item", Poco::UInt16(0));
            collection.setProperty("number_of_items", Poco::UInt16(2));
        }
        // An empty value stands for removing the key.
        if (c.value.isEmpty())
            collection.removeProperty(c.key);
        else
            collection.setProperty(c.key, c.value);
        QSignalSpy begun(view.model(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy ended(view.model(), &QAbstractItemModel::modelReset);
        EXPECT_ANY_THROW(view.setPropertyCollection(collection)) << c.name;
        // Equal counts mean the reset that the build began was ended although it threw.
        EXPECT_EQ(begun.count(), ended.count()) << c.name;
        EXPECT_EQ(dump(*view.model()).size(), c.rowsKept) << c.name;
        EXPECT_TRUE(view.isExpanded(view.model()->index(0, 0))) << c.name;
    }
    // A valid build after the failures works as before.
    EXPECT_EQ(build(knx).front().rfind("KNX cEMI", 0), 0u);
}

TEST(FrameTreeFieldsTest, RawValuesFollowTheDescriptions)
{
    vormek::frame::FieldDescriptions descriptions;
    // Descriptions are keyed "<field>.prefered_display_mode" and "<field>.suffix"; the suffix is
    // appended as written, so "s" follows "0x0A" directly while " items" brings its own space.
    descriptions["delay.prefered_display_mode"] = std::string("hex");
    descriptions["delay.suffix"] = std::string("s");
    descriptions["count.suffix"] = std::string(" items");
    const struct {
        const char* field;
        Poco::Dynamic::Var value;
        const char* raw;
    } cases[] = {
        {"delay", Poco::UInt8(10), "0x0As"},
        {"count", Poco::UInt16(10), "10 items"},
        {"plain", Poco::UInt32(10), "10"},
        {"bytes", std::vector<unsigned char>{1, 2, 3}, "3 Byte(s)"},
        {"text", std::string("abc"), "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFieldValue(descriptions, c.field, c.value), c.raw) << c.field;
    EXPECT_EQ(joinPropertyKey("", "apdu"), "apdu");
    EXPECT_EQ(joinPropertyKey("tpdu", "apdu"), "tpdu.apdu");
}

TEST(FrameTreeFieldsTest, CountedFieldsGiveOneRowPerElement)
{
    vormek::utility::PropertyCollection collection;
    auto root = std::make_shared<TreeItem>();
    // Without its "#_item" count in the collection, the counted field adds no rows.
    addFieldItems({"#_item"}, {}, collection, "", vormek::frame::KivoProtocolId, root);
    EXPECT_TRUE(root->children().empty());

    // Element keys put the index in front of the name: "0_item" and "1_item". A ":description" key
    // gives the interpreted text, and setDescription the row name.
    collection.setProperty("#_item", Poco::UInt16(2));
    collection.setProperty("0_item", Poco::UInt8(7));
    collection.setProperty("0_item:description", std::string("seven"));
    vormek::utility::setDescription(collection, "0_item", "1. Item");
    collection.setProperty("1_item", std::vector<unsigned char>{0xAB});
    addFieldItems({"#_item", "absent"}, {}, collection, "", vormek::frame::KivoProtocolId, root);
    ASSERT_EQ(root->children().size(), 2u);
    EXPECT_EQ(root->children()[0]->data(0).toString(), "1. Item");
    EXPECT_EQ(root->children()[0]->data(2).toString(), "seven");
    // Without a set name, element 1 is shown as "1Item"; "absent", having no property, adds no
    // row.
    EXPECT_EQ(root->children()[1]->data(0).toString(), "1Item");
    EXPECT_EQ(root->children()[1]->data(1).toString(), "1 Byte(s)");
    EXPECT_EQ(root->children()[1]->data(2).toString(), "AB");
    EXPECT_FALSE(root->children()[1]->data(3).isValid());
    EXPECT_EQ(root->children()[1]->getProperty("TreeItemType").convert<std::string>(), "FieldItem");

    // A count read from a file is not trusted: the walk ends at the first element that is missing.
    vormek::utility::PropertyCollection file;
    // The count arrives as text near the int maximum, yet only element 0 exists, so the walk stops
    // after one row.
    file.setProperty("#_item", std::string("2147483647"));
    file.setProperty("0_item", std::string("1"));
    auto fileRoot = std::make_shared<TreeItem>();
    addFieldItems({"#_item"}, {}, file, "", vormek::frame::KivoProtocolId, fileRoot);
    EXPECT_EQ(fileRoot->children().size(), 1u);
}

}  // namespace
}  // namespace qcl
