/*
 * Tests the property tree built from a PropertyCollection. Each value's type and attributes choose
 * the manager type, ranges, labels, tool tips, visibility and read-only state, and enum and
 * special kinds map their values. Further tests cover which changes are reported through
 * propertyChanged, and how rebuilds, failing keys, secret values and Escape in an editor behave.
 * The fixture holds the source collection, the tree widget and a capture of the widget's log
 * channel. build loads the values before laying out the keys, and edit opens a row's editor
 * through the tree browser.
 */
#include "core/ByteArrayEdit.h"
#include "core/HexLineEdit.h"
#include "core/ModedKnxAddressWidget.h"
#include "core/ModedSpinBox.h"
#include "core/RGBType.h"
#include "core/UIntSpinBox.h"
#include "core/propertybrowser/QtProperty.h"
#include "core/propertybrowser/QtTreePropertyBrowser.h"
#include "core/propertybrowser/extension/PropertyCollectionWidget.h"
#include "core/propertybrowser/extension/VariantPropertyManager.h"
#include "utility/PropertyAttributes.h"

#include "support/LogCapture.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <cfloat>

using namespace vormek::utility;
using qcl::VariantPropertyManager;

namespace {

using Bytes = std::vector<unsigned char>;

class PropertyCollectionWidgetTest : public ::testing::Test
{
protected:
    // Values go in first so setPropertyCollection finds them when it creates each key's property;
    // labelStrip is passed on as the prefix to drop from labels.
    void build(const std::vector<std::string>& keys, const std::string& labelStrip = "")
    {
        widget.updateValues(source);
        widget.setPropertyCollection(keys, "", labelStrip);
    }

    // Returns null for a key that has no property, which several tests rely on to check that a key
    // was skipped.
    QtProperty* property(const std::string& key) const { return widget.property(key); }
    QVariant attribute(const std::string& key, const char* name) const
    {
        return manager()->attributeValue(property(key), name);
    }
    VariantPropertyManager* manager() const { return widget.propertyManager(); }
    int type(const std::string& key) const { return manager()->propertyType(property(key)); }
    // Makes the key's row current, which opens its editor.
    QWidget* edit(const std::string& key) const
    {
        QtTreePropertyBrowser* browser = widget.treeBrowser();
        // Clearing the current item first makes the row current anew even when it already was, so
        // its editor is opened again.
        browser->setCurrentItem(nullptr);
        // value(0) yields null when the key has no row, and the browser then has no editor to
        // return.
        browser->setCurrentItem(browser->items(property(key)).value(0));
        return browser->editor();
    }

    // Captures what the widget logs on its channel, so tests can assert that it logged nothing or
    // exactly the expected warnings.
    talvo::test::LogCapture log{"qcl.PropertyCollectionWidget"};
    PropertyCollection source;
    qcl::PropertyTreeWidget widget;
};

TEST_F(PropertyCollectionWidgetTest, ValueTypeChoosesPropertyTypeAndRange)
{
    struct Case
    {
        std::string key;
        Poco::Dynamic::Var value;
        int type;
        QVariant minimum;
        QVariant maximum;
    };
    // Each row pairs a value's C++ type with the manager type and range it should get. Unsigned
    // widths up to 32 bits become UInt with their full range, and a 64-bit signed value becomes
    // Int with the int range. Float and double become Double with their own limits, and types
    // without a range leave minimum and maximum invalid.
    const Case cases[] = {
        {"uchar", Poco::UInt8(200), QMetaType::UInt, 0U, 255U},
        {"ushort", Poco::UInt16(2), QMetaType::UInt, 0U, 65535U},
        {"uint", Poco::UInt32(3), QMetaType::UInt, 0U, 4294967295U},
        {"int", Poco::Int64(-4), QMetaType::Int, INT_MIN, INT_MAX},
        {"float", 1.5F, QMetaType::Double, double(-FLT_MAX), double(FLT_MAX)},
        {"double", 2.5, QMetaType::Double, -DBL_MAX, DBL_MAX},
        {"text", std::string("abc"), QMetaType::QString, QVariant(), QVariant()},
        {"flag", true, QMetaType::Bool, QVariant(), QVariant()},
        {"colour", qcl::RGBType{1, 2, 3}, QMetaType::QColor, QVariant(), QVariant()},
        {"bytes", Bytes{1, 2, 3, 4, 5, 6}, qcl::byteVectorMetaTypeId(), QVariant(), QVariant()},
    };
    std::vector<std::string> keys;
    for (const Case& c : cases) {
        source.setProperty(c.key, c.value);
        keys.push_back(c.key);
    }
    build(keys);
    for (const Case& c : cases) {
        ASSERT_NE(property(c.key), nullptr) << c.key;
        EXPECT_EQ(type(c.key), c.type) << c.key;
        EXPECT_EQ(attribute(c.key, "minimum"), c.minimum) << c.key;
        EXPECT_EQ(attribute(c.key, "maximum"), c.maximum) << c.key;
    }
    // A byte vector's length fixes both octet bounds, here 6, and a bool shows no text beside its
    // check box.
    EXPECT_EQ(attribute("bytes", "minNumberOfOctets"), QVariant(6U));
    EXPECT_EQ(attribute("bytes", "maxNumberOfOctets"), QVariant(6U));
    EXPECT_EQ(attribute("flag", "textVisible"), false);
    // Reading back through the widget converts to the source types again, such as the colour's
    // blue channel of 3.
    EXPECT_EQ(widget.value("uchar").convert<unsigned int>(), 200U);
    EXPECT_EQ(widget.value("colour").extract<qcl::RGBType>().blue, 3);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PropertyCollectionWidgetTest, RangeAttributesOfTheKey)
{
    for (const char* key : {"bits12", "bits0", "bits32", "limited", "scaled", "short"})
        source.setProperty(key, Poco::UInt32(1));
    // A bit size of 12 gives a maximum of 2^12 - 1 = 4095, while 0 and 32 both give the full
    // 32-bit maximum.
    setPropertyAttribute(source, "bits12", "bit_size", 12);
    setPropertyAttribute(source, "bits0", "bit_size", 0);
    setPropertyAttribute(source, "bits32", "bit_size", 32);
    setPropertyAttribute(source, "limited", "bit_size", 12);
    // Explicit min and max win over the bit size, so limited spans 1..9, and step becomes a single
    // step of 3.
    setMinimum(source, "limited", 1);
    setMaximum(source, "limited", 9);
    setPropertyAttribute(source, "limited", "step", 3);
    source.setProperty("scaled", 0.5);
    setPropertyAttribute(source, "scaled", "min", 0.25);
    // For a byte vector, max sets the largest octet count and the current length of 2 sets the
    // smallest.
    source.setProperty("short", Bytes{1, 2});
    setMaximum(source, "short", 4);
    build({"bits12", "bits0", "bits32", "limited", "scaled", "short"});

    EXPECT_EQ(attribute("bits12", "maximum"), QVariant(4095U));
    EXPECT_EQ(attribute("bits0", "maximum"), QVariant(4294967295U));
    EXPECT_EQ(attribute("bits32", "maximum"), QVariant(4294967295U));
    EXPECT_EQ(attribute("limited", "minimum"), QVariant(1U));
    EXPECT_EQ(attribute("limited", "maximum"), QVariant(9U)) << "max wins over bit_size";
    EXPECT_EQ(attribute("limited", "singleStep"), 3);
    EXPECT_EQ(attribute("scaled", "minimum"), 0.25);
    EXPECT_EQ(attribute("short", "minNumberOfOctets"), QVariant(2U));
    EXPECT_EQ(attribute("short", "maxNumberOfOctets"), QVariant(4U));
}

TEST_F(PropertyCollectionWidgetTest, LabelsToolTipsVisibilityAndReadOnlyRows)
{
    for (const char* key : {"number_of_items", "port.ip_address", "described", "hidden", "locked"})
        source.setProperty(key, Poco::UInt32(1));
    setDescription(source, "described", "Described");
    setAdditionalDescription(source, "described", "More about it");
    setVisible(source, "hidden", false);
    setReadOnly(source, "locked", true);
    // Labels drop the given prefix and turn snake case into capitalised words, so
    // "port.ip_address" becomes "IpAddress"; a description replaces the label, and the additional
    // description becomes the tool tip.
    build({"number_of_items", "port.ip_address", "described", "hidden", "locked"}, "port.");

    EXPECT_EQ(property("number_of_items")->propertyName(), "NumberOfItems");
    EXPECT_EQ(property("port.ip_address")->propertyName(), "IpAddress");
    EXPECT_EQ(property("described")->propertyName(), "Described");
    EXPECT_EQ(property("described")->toolTip(), "More about it");
    // A hidden key gets no property at all, which leaves four rows.
    EXPECT_EQ(property("hidden"), nullptr);
    EXPECT_EQ(widget.treeBrowser()->topLevelItems().size(), 4);

    EXPECT_FALSE(property("locked")->isEnabled());
    EXPECT_EQ(attribute("locked", "readOnly"), true);
    // A read-only row is disabled and opens no editor until setPropertyReadOnly clears it.
    EXPECT_EQ(edit("locked"), nullptr);
    widget.setPropertyReadOnly("locked", false);
    EXPECT_TRUE(property("locked")->isEnabled());
    EXPECT_NE(edit("locked"), nullptr);

    // Calls on an unknown key are ignored: nothing is created and its value stays empty.
    widget.setPropertyReadOnly("nothing", true);
    widget.setValue("nothing", 5);
    EXPECT_TRUE(widget.value("nothing").isEmpty());
    EXPECT_EQ(property("nothing"), nullptr);
}

TEST_F(PropertyCollectionWidgetTest, EnumerationIndexAndItemValue)
{
    source.setProperty("mode", Poco::UInt32(7));
    setEnumItems(source, "mode", {{"Slow", 3}, {"Fast", 7}, {"Also fast", 7}});
    source.setProperty("unmatched", Poco::UInt32(99));
    setEnumItems(source, "unmatched", {{"A", 1}, {"B", 2}});
    source.setProperty("date__year", Poco::UInt32(24));
    setEnumItems(source, "date__year", {{"2023", 2023}, {"2024", 2024}, {"24", 5}});
    build({"mode", "unmatched", "date__year"});

    EXPECT_EQ(type("mode"), QtVariantPropertyManager::enumTypeId());
    // The value 7 matches two items, and the index of the last match, 2, is taken; 99 matches none
    // and falls back to index 0.
    EXPECT_EQ(manager()->value(property("mode")), 2) << "the last matching item wins";
    EXPECT_EQ(manager()->value(property("unmatched")), 0);
    // The year key shows "2024" for the stored 24, not the item named "24".
    EXPECT_EQ(property("date__year")->valueText(), "2024");
    EXPECT_EQ(widget.value("mode").convert<unsigned int>(), 7U);
    // Setting index 0 writes back the item value 3, not the index.
    widget.setValue("mode", 0);
    EXPECT_EQ(widget.value("mode").convert<unsigned int>(), 3U);
}

TEST_F(PropertyCollectionWidgetTest, SpecialKindsFromAttributes)
{
    source.setProperty("address", Poco::UInt16(0x1101));
    setKnxAddressIsIndividual(source, "address", true);
    source.setProperty("port", std::string("/dev/ttyS0"));
    setSpecialEnum(source, "port", "SerialPort");
    source.setProperty("keyring", std::string("P-1"));
    setSpecialEnum(source, "keyring", "KnxKeyringProject");
    source.setProperty("options", 5);
    setFlags(source, "options", {"A", "B", "C"});
    source.setProperty("hex", Poco::UInt32(255));
    setPropertyAttribute(source, "hex", "preferred_display_mode", std::string("hex"));
    build({"address", "port", "keyring", "options", "hex"});

    // Attributes pick the special types: the individual-address flag, the special enum names and
    // the flag list. A hex display mode shows 255 as 0xFF.
    EXPECT_EQ(type("address"), VariantPropertyManager::knxAddressTypeId());
    EXPECT_EQ(type("port"), VariantPropertyManager::serialPortTypeId());
    EXPECT_EQ(type("keyring"), VariantPropertyManager::keyringProjectTypeId());
    EXPECT_EQ(type("options"), QtVariantPropertyManager::flagTypeId());
    EXPECT_EQ(property("options")->valueText(), "A|C");
    EXPECT_EQ(property("hex")->valueText(), "0xFF");
    EXPECT_EQ(widget.value("address").convert<int>(), 0x1101);
}

TEST_F(PropertyCollectionWidgetTest, OnlyUserEditsAreReportedOnce)
{
    source.setProperty("count", Poco::UInt32(1));
    QSignalSpy reports(&widget, &qcl::PropertyCollectionWidget::propertyChanged);
    build({"count"});
    // Values set by code are applied silently; only an edit made in the editor emits
    // propertyChanged, once, carrying the key.
    widget.setValue("count", Poco::UInt32(2));
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(widget.value("count").convert<unsigned int>(), 2U);

    auto* editor = qobject_cast<qcl::ModedSpinBox*>(edit("count"));
    ASSERT_NE(editor, nullptr);
    editor->setValue(5);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.at(0).at(0).toString(), "count");
    EXPECT_EQ(widget.value("count").convert<unsigned int>(), 5U);
}

TEST_F(PropertyCollectionWidgetTest, RebuildReportsAnOpenEditAndDropsEveryOldProperty)
{
    source.setProperty("address", Poco::UInt16(0x1101));
    setKnxAddressIsIndividual(source, "address", true);
    source.setProperty("other", Poco::UInt32(1));
    // Without live update the editor's pending address is not yet in the property, so the rebuild
    // must report it; the lambda reads the value during that report and sees 0x1203.
    widget.setLiveUpdate(false);
    build({"address", "other"});
    auto* editor = qobject_cast<qcl::ModedKnxAddressWidget*>(edit("address"));
    ASSERT_NE(editor, nullptr);
    editor->setAddress(0x1203);
    QSignalSpy reports(&widget, &qcl::PropertyCollectionWidget::propertyChanged);
    QString reported;
    QObject::connect(&widget, &qcl::PropertyCollectionWidget::propertyChanged, [&](const QString& id) {
        reported = QString::number(widget.value(id.toStdString()).convert<int>(), 16);
    });

    // Rebuilding with only "other" reports the open edit once, then removes address from both the
    // manager and the tree, leaving one property and one row.
    build({"other"});
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reported, "1203");
    EXPECT_EQ(property("address"), nullptr);
    EXPECT_EQ(manager()->properties().size(), 1);
    EXPECT_EQ(widget.findChild<QTreeWidget*>()->topLevelItemCount(), 1);
}

TEST_F(PropertyCollectionWidgetTest, FailingKeyIsLoggedAndSkipped)
{
    source.setProperty("broken", Bytes{1});
    setMinimum(source, "broken", 1);
    setPropertyAttribute(source, "broken", "min", std::string("many"));
    source.setProperty("fine", Poco::UInt32(1));
    // The missing key and the key whose min attribute is a string are each logged as a warning and
    // skipped, and the key after them is still built.
    build({"missing", "broken", "fine"});

    EXPECT_EQ(property("missing"), nullptr);
    EXPECT_EQ(property("broken"), nullptr);
    ASSERT_NE(property("fine"), nullptr);
    const auto warnings = log.texts(Poco::Message::PRIO_WARNING);
    ASSERT_EQ(warnings.size(), 2U);
    EXPECT_NE(warnings[0].find("missing"), std::string::npos) << warnings[0];
}

TEST_F(PropertyCollectionWidgetTest, SecretValuesAreNeverShown)
{
    source.setProperty("password", std::string("geheim"));
    setSecret(source, "password", true);
    source.setProperty("key", Bytes{0xAB, 0xCD});
    setSecret(source, "key", true);
    source.setProperty("rights", 3);
    setFlags(source, "rights", {"Read", "Write"});
    setSecret(source, "rights", true);
    build({"password", "key", "rights"});

    // Secret strings and bytes show a fixed mask, and for secret flags every row, the children
    // included, shows the mask with no icon.
    EXPECT_EQ(property("password")->valueText(), "********");
    EXPECT_EQ(property("key")->valueText(), "********");
    QTreeWidget* tree = widget.findChild<QTreeWidget*>();
    for (QTreeWidgetItemIterator row(tree); *row; ++row) {
        EXPECT_EQ((*row)->text(1), "********") << (*row)->text(0).toStdString();
        EXPECT_TRUE((*row)->icon(1).isNull());
    }

    QSignalSpy reports(&widget, &qcl::PropertyCollectionWidget::propertyChanged);
    // The secret's line editor uses password echo; typed text is still stored and reported, and
    // the row stays masked.
    auto* editor = qobject_cast<QLineEdit*>(edit("password"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
    editor->setText("neu");
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(widget.value("password").convert<std::string>(), "neu");
    EXPECT_EQ(property("password")->valueText(), "********");
}

// Escape in an editor gives the edit up as in Qt's item views: the property, and with it what the
// owner was told, is back at the value the editor opened with, and a fresh editor shows it; with
// live update off nothing is reported at all, also when the editor and the row are left afterwards.
TEST_F(PropertyCollectionWidgetTest, EscapeRestoresTheValueTheEditorOpenedWith)
{
    struct Case
    {
        std::string key;
        Poco::Dynamic::Var value;
        const char* typed;
    };
    const Case cases[] = {
        {"ip_address", std::string("10.201.0.1"), "7"},
        {"port", Poco::UInt32(3671), "9"},
        {"data", Bytes{0x01, 0x02, 0x03}, "AB"},
    };
    // Focus and key clicks need an active window, so the test waits until the widget is active.
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    for (const Case& c : cases) {
        for (const bool liveUpdate : {true, false}) {
            SCOPED_TRACE(c.key + (liveUpdate ? " with live update" : " without live update"));
            source.setProperty(c.key, c.value);
            widget.setLiveUpdate(liveUpdate);
            build({c.key});
            // The text shown when the editor opens is what Escape must bring back.
            const QString opened = property(c.key)->valueText();
            QStringList reported;
            const auto report = [&](const QString& id) {
                reported << QString::fromStdString(widget.value(id.toStdString()).toString());
            };
            const auto connection = QObject::connect(&widget, &qcl::PropertyCollectionWidget::propertyChanged, report);
            QWidget* editor = edit(c.key);
            ASSERT_NE(editor, nullptr);
            // Composite editors take keys in an inner widget, so focus goes there before typing.
            if (auto* moded = qobject_cast<qcl::ModedSpinBox*>(editor))
                moded->spinBox()->setFocus();
            else if (auto* bytes = qobject_cast<qcl::ByteArrayEdit*>(editor))
                bytes->dataEdit()->setFocus();
            else
                editor->setFocus();
            QTest::keyClicks(QApplication::focusWidget(), c.typed);
            // With live update each keystroke is reported; without it nothing is reported while
            // typing.
            EXPECT_EQ(reported.isEmpty(), !liveUpdate);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

            EXPECT_EQ(property(c.key)->valueText(), opened);
            if (liveUpdate) {
                ASSERT_FALSE(reported.isEmpty());
                // With live update the last report, made on Escape, carries the original value
                // again.
                EXPECT_EQ(reported.last(), QString::fromStdString(c.value.toString()));
            }
            ASSERT_NE(widget.treeBrowser()->editor(), nullptr);
            // Escape replaces the editor, and focus must land in the new one.
            EXPECT_NE(widget.treeBrowser()->editor(), editor) << "a fresh editor shows the value";
            EXPECT_TRUE(widget.treeBrowser()->editor()->isAncestorOf(QApplication::focusWidget())
                        || widget.treeBrowser()->editor() == QApplication::focusWidget());
            // The user leaves the editor, and then the row.
            const int reports = reported.size();
            // Leaving the editor and then the row must not report again or change the shown value;
            // qWait(0) lets pending events run before the checks.
            widget.findChild<QTreeWidget*>()->setFocus();
            widget.treeBrowser()->setCurrentItem(nullptr);
            QTest::qWait(0);
            EXPECT_EQ(reported.size(), reports) << reported.join(", ").toStdString();
            EXPECT_EQ(property(c.key)->valueText(), opened);
            QObject::disconnect(connection);
        }
    }
}

TEST(PropertyCollectionWidgetFormTest, OnlyTheTreeFormExists)
{
    // Only the tree form can be built: constructing with true is expected to throw, and the tree
    // draws no root decoration.
    EXPECT_THROW(qcl::PropertyCollectionWidget(true), Poco::Exception);
    const qcl::PropertyTreeWidget widget;
    EXPECT_FALSE(widget.treeBrowser()->rootIsDecorated());
}

} // namespace
