/*
 * Tests the variant property manager used by the property browser. They cover the defaults and
 * attribute list of an unsigned property, the value text of each custom kind, and that values and
 * attributes are stored and signalled only when they really change. They also check that values of
 * the wrong kind are refused with a warning that omits the value, that a colour property has three
 * channel children, and that hidden values are masked. Every property comes from one manager owned
 * by the fixture, and a log capture on the manager's logger lets tests assert which warnings
 * appear.
 */
#include "core/propertybrowser/QtProperty.h"
#include "core/propertybrowser/extension/VariantPropertyManager.h"
#include "knx/AddressText.h"

#include "support/LogCapture.h"

#include <QColor>
#include <QPoint>
#include <QSignalSpy>
#include <gtest/gtest.h>

using qcl::VariantPropertyManager;

namespace {

using Bytes = std::vector<unsigned char>;

class VariantPropertyManagerTest : public ::testing::Test
{
protected:
    // Every property gets the same name "p", so tests tell them apart only by the returned
    // pointer.
    QtProperty* add(int type) { return manager.addProperty(type, "p"); }

    // Declared before the manager, so the capture is built first and destroyed last and outlives
    // every call the manager makes.
    talvo::test::LogCapture log{"qcl.VariantPropertyManager"};
    VariantPropertyManager manager;
};

TEST_F(VariantPropertyManagerTest, NewUnsignedPropertyHasItsDefaults)
{
    QtProperty* property = add(QMetaType::UInt);
    EXPECT_EQ(manager.value(property), QVariant(0U));
    EXPECT_EQ(manager.attributeValue(property, "minimum"), QVariant(0U));
    EXPECT_EQ(manager.attributeValue(property, "maximum"), QVariant(4294967295U));
    EXPECT_EQ(manager.attributeValue(property, "singleStep"), 1);
    // A mode of 1 gives the decimal text "0" here, while 2 or "hex" switch to the 0x form in the
    // next test.
    EXPECT_EQ(manager.attributeValue(property, "mode"), 1);
    EXPECT_EQ(manager.attributeValue(property, "allowedModes"), 3);
    EXPECT_EQ(manager.attributeValue(property, "readOnly"), false);
    EXPECT_EQ(property->valueText(), "0");
    // The mode can be set and read, yet it has no attribute type and is left out of attributes(),
    // so a browser listing attributes never offers it.
    EXPECT_EQ(manager.attributeType(QMetaType::UInt, "mode"), QMetaType::UnknownType);
    EXPECT_EQ(manager.attributes(QMetaType::UInt),
              (QStringList{"minimum", "maximum", "singleStep", "allowedModes", "readOnly"}));
}

TEST_F(VariantPropertyManagerTest, ValueTexts)
{
    // Each case gives the property kind, the value, attributes applied in order after the value,
    // and the expected text.
    struct Case
    {
        int type;
        QVariant value;
        std::vector<std::pair<QString, QVariant>> attributes;
        std::string text;
    };
    const std::string individual = "1.1.1";
    // The group form comes from the same formatter and is pinned below: 0x1101 = 4353 = 2 * 2048 +
    // 1 * 256 + 1, read as 2/1/1.
    const std::string group = vormek::knx::formatGroupAddress(0x1101);
    // In the second row "hex" then "dec" is set and the last setting wins, giving "255". 4353 is
    // 0x1101, shown as individual 1.1.1 unless addressType is 1. An empty byte vector gives an
    // empty text.
    const Case cases[] = {
        {QMetaType::UInt, 255U, {{"mode", "hex"}}, "0xFF"},
        {QMetaType::UInt, 255U, {{"mode", "hex"}, {"mode", "dec"}}, "255"},
        {QMetaType::UInt, 255U, {{"mode", 2U}}, "0xFF"},
        {VariantPropertyManager::knxAddressTypeId(), 4353, {}, individual + " = 0x1101"},
        {VariantPropertyManager::knxAddressTypeId(), 4353, {{"addressType", 1U}}, group + " = 0x1101"},
        {qcl::byteVectorMetaTypeId(), QVariant::fromValue(Bytes{0x01, 0xAB}), {}, "01 AB"},
        {qcl::byteVectorMetaTypeId(), QVariant::fromValue(Bytes{}), {}, ""},
        {VariantPropertyManager::serialPortTypeId(), "/dev/ttyS0", {}, "/dev/ttyS0"},
        {VariantPropertyManager::keyringProjectTypeId(), "P-1", {}, "P-1"},
    };
    EXPECT_EQ(group, "2/1/1");
    for (const Case& c : cases) {
        QtProperty* property = add(c.type);
        manager.setValue(property, c.value);
        for (const auto& [name, value] : c.attributes)
            manager.setAttribute(property, name, value);
        EXPECT_EQ(property->valueText().toStdString(), c.text);
    }
    // None of these values or attributes may be refused, so nothing is logged at all.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(VariantPropertyManagerTest, ValuesAreStoredAndReportedOnceWhenTheyChange)
{
    QtProperty* address = add(VariantPropertyManager::knxAddressTypeId());
    QtProperty* number = add(QMetaType::UInt);
    QtProperty* bytes = add(qcl::byteVectorMetaTypeId());
    QSignalSpy values(&manager, &VariantPropertyManager::valueChanged);
    QSignalSpy redraws(&manager, &VariantPropertyManager::propertyChanged);

    // The address keeps only 16 bits, so 65537 = 0x10001 stores as 1. The repeated 65537 and the
    // int 1 then compare equal and emit nothing.
    manager.setValue(address, 65537U);
    EXPECT_EQ(manager.value(address), 1);
    manager.setValue(address, 65537U);
    manager.setValue(address, 1);
    EXPECT_EQ(values.count(), 1) << "65537 stores as 1; storing 1 again is no change";

    manager.setAttribute(number, "maximum", 255U);
    manager.setValue(number, 300U);
    // The maximum limits editing only; a stored value above it is kept as given.
    EXPECT_EQ(manager.value(number), QVariant(300U)) << "the range does not clamp the value";
    manager.setValue(bytes, QVariant::fromValue(Bytes{1, 2}));
    manager.setValue(bytes, QVariant::fromValue(Bytes{1, 2}));
    // One emission each for the address, the number and the first byte vector; the equal second
    // vector is silent, and redraws follow the same count.
    EXPECT_EQ(values.count(), 3);
    EXPECT_EQ(redraws.count(), 3);
    // Emission 2 is the byte vector's; its argument 0 is the property and argument 1 the value.
    EXPECT_EQ(values.at(2).at(1).value<Bytes>(), (Bytes{1, 2}));
}

TEST_F(VariantPropertyManagerTest, RefusedKindsLeaveThePropertyAndWarnWithoutTheValue)
{
    QtProperty* number = add(QMetaType::UInt);
    QtProperty* bytes = add(qcl::byteVectorMetaTypeId());
    QtProperty* address = add(VariantPropertyManager::knxAddressTypeId());
    QtProperty* port = add(VariantPropertyManager::serialPortTypeId());
    QtProperty* project = add(VariantPropertyManager::keyringProjectTypeId());
    // A point is a kind that none of these five properties accepts.
    const QVariant point = QPoint(17, 4);
    manager.setValue(number, point);
    manager.setValue(bytes, point);
    manager.setValue(address, point);
    manager.setValue(port, point);
    manager.setValue(project, point);
    manager.setAttribute(bytes, "minNumberOfOctets", QColor(Qt::red));
    manager.setAttribute(number, "mode", point);
    manager.setAttribute(number, "maximum", point);
    manager.setAttribute(address, "addressType", point);
    // The warnings come in call order: five value refusals naming the property kind, one for the
    // byte attribute given a colour, and three for the unsigned attributes. None carries the
    // point's coordinates.
    EXPECT_EQ(log.texts(Poco::Message::PRIO_WARNING),
              (std::vector<std::string>{"Could not set value for uint property",
                                        "Could not set value for ByteArray property",
                                        "Could not set value for KnxAddress property",
                                        "Could not set value for SerialPort property",
                                        "Could not set value for KeyringProject property", "Could not set attribute",
                                        "wrong value type for UInt attributes", "wrong value type for UInt attributes",
                                        "wrong value type for UInt attributes"}));
    // Refused values and attributes leave the defaults in place.
    EXPECT_EQ(manager.value(number), QVariant(0U));
    EXPECT_EQ(manager.attributeValue(bytes, "minNumberOfOctets"), QVariant(0U));
    EXPECT_EQ(manager.attributeValue(number, "mode"), 1);

    // The final count of nine shows that neither this unconvertible text nor the unknown attribute
    // name below adds a log line.
    manager.setAttribute(bytes, "minNumberOfOctets", "abc");
    manager.setAttribute(bytes, "maxNumberOfOctets", "6");
    EXPECT_EQ(manager.attributeValue(bytes, "maxNumberOfOctets"), QVariant(6U)) << "texts convert";
    manager.setAttribute(bytes, "noSuchAttribute", 1);
    EXPECT_EQ(log.lines().size(), 9U);
}

TEST_F(VariantPropertyManagerTest, AttributeChangesAreReportedOnce)
{
    QtProperty* number = add(QMetaType::UInt);
    QSignalSpy attributes(&manager, &VariantPropertyManager::attributeChanged);
    QSignalSpy redraws(&manager, &VariantPropertyManager::propertyChanged);
    manager.setAttribute(number, "mode", "hex");
    manager.setAttribute(number, "mode", 2U);
    manager.setAttribute(number, "readOnly", true);
    manager.setAttribute(number, "readOnly", true);
    // "hex" and 2U name the same mode, so the second mode set and the second readOnly set are no
    // change, leaving two reports.
    EXPECT_EQ(attributes.count(), 2);
    EXPECT_EQ(redraws.count(), 1) << "only the mode changes the value text";
}

TEST_F(VariantPropertyManagerTest, ColourHasNoAlphaChild)
{
    QtProperty* colour = add(QMetaType::QColor);
    QStringList names;
    for (const QtProperty* child : colour->subProperties())
        names.append(child->propertyName());
    EXPECT_EQ(names, (QStringList{"Red", "Green", "Blue"}));
    // Child 0 is the red channel, and setting it rewrites the parent colour while green and blue
    // stay 0.
    manager.setValue(colour->subProperties().at(0), 200);
    EXPECT_EQ(manager.value(colour).value<QColor>(), QColor(200, 0, 0));
}

// Hiding replaces the texts with eight asterisks, drops the icon and masks the channel children,
// while value() still returns the stored data.
TEST_F(VariantPropertyManagerTest, HiddenValueShowsOnlyAMask)
{
    QtProperty* colour = add(QMetaType::QColor);
    QtProperty* bytes = add(qcl::byteVectorMetaTypeId());
    manager.setValue(bytes, QVariant::fromValue(Bytes{0x12, 0x34}));
    manager.setValueHidden(colour, true);
    manager.setValueHidden(bytes, true);
    EXPECT_EQ(colour->valueText(), "********");
    EXPECT_TRUE(colour->valueIcon().isNull());
    EXPECT_EQ(colour->subProperties().at(0)->valueText(), "********") << "a channel tells the colour too";
    EXPECT_EQ(bytes->valueText(), "********");
    EXPECT_EQ(manager.value(bytes).value<Bytes>(), (Bytes{0x12, 0x34}));
}

} // namespace
