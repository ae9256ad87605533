/*
 * Checks QtVariantPropertyManager through its public calls only: which types it creates, how int
 * ranges clamp both values and each other, how enum and flag properties map between an index or
 * bitmask and names, how a colour and its channel children stay consistent, how echo mode masks
 * text, and how parent links and deletion are reported through the manager's signals. Each test
 * gets a fresh manager from the fixture, so properties never carry over from one test to the next.
 */
#include "core/propertybrowser/QtProperty.h"
#include "core/propertybrowser/QtVariantPropertyManager.h"

#include <QColor>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Collects the display names of the given properties in order, so a test can compare a property's
// children with one list literal.
QStringList names(const QList<QtProperty*>& properties)
{
    QStringList result;
    for (const QtProperty* property : properties)
        result.append(property->propertyName());
    return result;
}

class QtVariantPropertyManagerTest : public ::testing::Test
{
protected:
    // Owned by the fixture, so every property it creates is torn down with it after each test.
    QtVariantPropertyManager manager;
};

TEST_F(QtVariantPropertyManagerTest, CreatesOnlySupportedTypes)
{
    // QDate and UInt are expected to be refused here, and a refusal shows as a null result rather
    // than an exception.
    EXPECT_EQ(manager.addProperty(QMetaType::QDate, "date"), nullptr);
    EXPECT_EQ(manager.addProperty(QMetaType::UInt, "uint"), nullptr);
    QtProperty* property = manager.addProperty(QMetaType::Int, "int");
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->propertyName(), "int");
    EXPECT_EQ(manager.propertyType(property), QMetaType::Int);
    // The enum type reports Int as its value type because its value is the index of the chosen
    // name.
    EXPECT_EQ(manager.valueType(QtVariantPropertyManager::enumTypeId()), QMetaType::Int);
    EXPECT_EQ(manager.properties().size(), 1);
    manager.clear();
    EXPECT_TRUE(manager.properties().isEmpty());
}

TEST_F(QtVariantPropertyManagerTest, IntStaysInItsRangeAndEqualValuesAreSilent)
{
    QtProperty* property = manager.addProperty(QMetaType::Int, "int");
    QSignalSpy changes(&manager, &QtVariantPropertyManager::valueChanged);
    // Raising the minimum to 10 pulls the default value up to 10, which is the first valueChanged.
    manager.setAttribute(property, "minimum", 10);
    EXPECT_EQ(manager.value(property), 10) << "the value follows a raised minimum";
    // Lowering the maximum below the minimum pulls the minimum down to 5 and the value with it,
    // the second change; 99 then clamps to 5, and setting 5 again is silent, so the count stays 2.
    manager.setAttribute(property, "maximum", 5);
    EXPECT_EQ(manager.attributeValue(property, "minimum"), 5) << "the minimum follows a lower maximum";
    manager.setValue(property, 99);
    EXPECT_EQ(manager.value(property), 5);
    manager.setValue(property, 5);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(property->valueText(), "5");

    QSignalSpy attributes(&manager, &QtVariantPropertyManager::attributeChanged);
    // An unknown attribute, a maximum equal to the current one, and a value of the wrong type (a
    // colour for an int) must each leave the value alone and emit no attributeChanged.
    manager.setAttribute(property, "noSuchAttribute", 1);
    manager.setAttribute(property, "maximum", 5);
    manager.setValue(property, QColor(Qt::red));
    EXPECT_EQ(attributes.count(), 0);
    EXPECT_EQ(manager.value(property), 5);
}

TEST_F(QtVariantPropertyManagerTest, EnumerationShowsTheNameOfItsIndex)
{
    QtProperty* property = manager.addProperty(QtVariantPropertyManager::enumTypeId(), "enum");
    // Without names the enum index is -1; giving names selects index 0.
    EXPECT_EQ(manager.value(property), -1);
    manager.setAttribute(property, "enumNames", QStringList{"Off", "On"});
    EXPECT_EQ(manager.value(property), 0);
    manager.setValue(property, 1);
    EXPECT_EQ(property->valueText(), "On");
    manager.setValue(property, 2);
    EXPECT_EQ(manager.value(property), 1) << "an index without a name is refused";
}

TEST_F(QtVariantPropertyManagerTest, FlagsHaveOneBoolChildPerName)
{
    QtProperty* property = manager.addProperty(QtVariantPropertyManager::flagTypeId(), "flags");
    manager.setAttribute(property, "flagNames", QStringList{"A", "B", "C"});
    ASSERT_EQ(names(property->subProperties()), (QStringList{"A", "B", "C"}));
    // 5 is binary 101, so flags A and C are set and the third child reads true.
    manager.setValue(property, 5);
    EXPECT_EQ(property->valueText(), "A|C");
    EXPECT_EQ(manager.value(property->subProperties().at(2)), true);

    // Checking child B adds bit 1 to 5, giving 7; cutting the names down to A alone drops the
    // other children and masks the value to 1.
    manager.setValue(property->subProperties().at(1), true);
    EXPECT_EQ(manager.value(property), 7);
    manager.setAttribute(property, "flagNames", QStringList{"A"});
    EXPECT_EQ(property->subProperties().size(), 1);
    EXPECT_EQ(manager.value(property), 1);
}

TEST_F(QtVariantPropertyManagerTest, ColourAndItsChannelsFollowEachOther)
{
    QtProperty* property = manager.addProperty(QMetaType::QColor, "colour");
    ASSERT_EQ(names(property->subProperties()), (QStringList{"Red", "Green", "Blue", "Alpha"}));
    manager.setValue(property, QColor(10, 20, 30));
    EXPECT_EQ(manager.value(property->subProperties().at(1)), 20);
    EXPECT_EQ(property->valueText(), "[10, 20, 30] (255)");
    EXPECT_FALSE(property->valueIcon().isNull());

    QSignalSpy changes(&manager, &QtVariantPropertyManager::valueChanged);
    // The channel child clamps 300 to 255; one valueChanged comes from the channel and one from
    // the parent colour, two in all.
    manager.setValue(property->subProperties().at(2), 300);
    EXPECT_EQ(manager.value(property).value<QColor>(), QColor(10, 20, 255));
    EXPECT_EQ(changes.count(), 2) << "the channel and the colour change once each";
}

TEST_F(QtVariantPropertyManagerTest, PasswordEchoMasksTheValueText)
{
    QtProperty* property = manager.addProperty(QMetaType::QString, "password");
    EXPECT_TRUE(property->valueText().isEmpty());
    manager.setValue(property, "geheim");
    EXPECT_EQ(property->valueText(), "geheim");
    QSignalSpy redraws(&manager, &QtAbstractPropertyManager::propertyChanged);
    // Echo mode changes only the shown text, so it emits propertyChanged once while value() still
    // returns the plain string.
    manager.setAttribute(property, "echoMode", int(QLineEdit::Password));
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(property->valueText(), "********");
    EXPECT_EQ(manager.value(property), "geheim");
}

TEST_F(QtVariantPropertyManagerTest, StringOutsideItsExpressionIsRefused)
{
    QtProperty* property = manager.addProperty(QMetaType::QString, "text");
    // With a digits-only expression "12" is accepted and "ab" is refused, so the value stays "12".
    manager.setAttribute(property, "regExp", QRegExp("[0-9]+"));
    manager.setValue(property, "12");
    manager.setValue(property, "ab");
    EXPECT_EQ(manager.value(property), "12");
}

TEST_F(QtVariantPropertyManagerTest, DeletingAPropertyDetachesItAndReportsIt)
{
    QtProperty* parent = manager.addProperty(QMetaType::Int, "parent");
    QtProperty* child = manager.addProperty(QMetaType::Bool, "child");
    QSignalSpy inserted(&manager, &QtAbstractPropertyManager::propertyInserted);
    QSignalSpy removed(&manager, &QtAbstractPropertyManager::propertyRemoved);
    QSignalSpy destroyed(&manager, &QtAbstractPropertyManager::propertyDestroyed);
    parent->addSubProperty(child);
    // This call would make parent its own descendant, so it must be refused and emit no
    // propertyInserted.
    child->addSubProperty(parent);
    EXPECT_EQ(inserted.count(), 1) << "a property cannot become its own descendant";
    // Deleting the child detaches it from parent with one propertyRemoved, reports its destruction
    // once, and leaves parent as the manager's only property.
    delete child;
    EXPECT_TRUE(parent->subProperties().isEmpty());
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(destroyed.count(), 1);
    EXPECT_EQ(manager.properties(), QList<QtProperty*>{parent});
}

} // namespace
