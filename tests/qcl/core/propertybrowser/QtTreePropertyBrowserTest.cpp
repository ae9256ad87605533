/*
 * Checks the tree property browser built on a variant manager and its editor factory. Rows show
 * each property's name, value, tool tip and sub-properties, and they follow changes made in the
 * manager. The current row receives the factory's editor, which writes back to the manager.
 * Disabling, deleting or clearing properties, or unbinding the factory, closes editors or
 * withholds them. Every case starts from a fixture holding one Int and one QColor property as
 * top-level rows.
 */
#include "core/propertybrowser/QtProperty.h"
#include "core/propertybrowser/QtTreePropertyBrowser.h"
#include "core/propertybrowser/QtVariantEditorFactory.h"
#include "core/propertybrowser/QtVariantPropertyManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

class QtTreePropertyBrowserTest : public ::testing::Test
{
protected:
    QtTreePropertyBrowserTest()
    {
        browser.setFactoryForManager(&manager, &factory);
        number = manager.addProperty(QMetaType::Int, "Number");
        colour = manager.addProperty(QMetaType::QColor, "Colour");
        number->setToolTip("A number");
        browser.addProperty(number);
        browser.addProperty(colour);
    }

    QTreeWidget* tree() const { return browser.findChild<QTreeWidget*>(); }

    // Members are built in declaration order and destroyed in reverse, so the browser goes before
    // the factory and the manager it refers to.
    QtVariantPropertyManager manager;
    QtVariantEditorFactory factory;
    QtTreePropertyBrowser browser;
    QtProperty* number;
    QtProperty* colour;
};

// Column 0 holds the name, and column 1 the value and the tool tip. The colour row starts expanded
// with four sub-properties, Red first. Deleting a sub-property removes its row, and setting one
// updates that row's text.
TEST_F(QtTreePropertyBrowserTest, ShowsNamesValuesToolTipsAndChildren)
{
    ASSERT_EQ(browser.topLevelItems().size(), 2);
    QTreeWidgetItem* row = tree()->topLevelItem(0);
    EXPECT_EQ(row->text(0), "Number");
    EXPECT_EQ(row->text(1), "0");
    EXPECT_EQ(row->toolTip(1), "A number");
    manager.setValue(number, 42);
    EXPECT_EQ(row->text(1), "42");

    QTreeWidgetItem* colourRow = tree()->topLevelItem(1);
    ASSERT_EQ(colourRow->childCount(), 4);
    EXPECT_EQ(colourRow->child(0)->text(0), "Red");
    EXPECT_TRUE(colourRow->isExpanded());
    browser.setExpanded(browser.topLevelItems().at(1), false);
    EXPECT_FALSE(colourRow->isExpanded());

    delete colour->subProperties().at(3);
    EXPECT_EQ(colourRow->childCount(), 3);
    manager.setValue(colour->subProperties().at(0), 7);
    EXPECT_EQ(colourRow->child(0)->text(1), "7");
}

// Making the number row current puts a QSpinBox in its column 1, and values flow both ways between
// it and the manager. Moving to the colour row, which gets no editor, removes the spin box from
// the old row.
TEST_F(QtTreePropertyBrowserTest, CurrentRowGetsTheEditorAndEditsReachTheManager)
{
    browser.setCurrentItem(browser.topLevelItems().at(0));
    auto* spinBox = qobject_cast<QSpinBox*>(browser.editor());
    ASSERT_NE(spinBox, nullptr);
    EXPECT_EQ(tree()->itemWidget(tree()->topLevelItem(0), 1), spinBox);
    EXPECT_TRUE(spinBox->keyboardTracking());
    spinBox->setValue(12);
    EXPECT_EQ(manager.value(number), 12);
    manager.setValue(number, 13);
    EXPECT_EQ(spinBox->value(), 13);

    browser.setCurrentItem(browser.topLevelItems().at(1));
    EXPECT_EQ(browser.editor(), nullptr) << "colours have no editor of their own here";
    EXPECT_EQ(tree()->itemWidget(tree()->topLevelItem(0), 1), nullptr);
}

// Arrow keys move the current row but leave the focus in the tree, while a mouse click on a row
// hands the focus to that row's editor.
TEST_F(QtTreePropertyBrowserTest, ClickedRowsEditorTakesTheFocusKeysDoNot)
{
    browser.show();
    QApplication::setActiveWindow(&browser);
    tree()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    browser.setCurrentItem(browser.topLevelItems().at(1));
    // Up from the colour row reaches the number row, which does get an editor.
    QTest::keyClick(tree(), Qt::Key_Up);
    ASSERT_NE(browser.editor(), nullptr);
    EXPECT_TRUE(tree()->hasFocus()) << "arrow keys keep moving between rows";

    browser.setCurrentItem(nullptr);
    const QRect row = tree()->visualItemRect(tree()->topLevelItem(0));
    // Clearing the current item first makes the click itself select the row and open its editor.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_NE(browser.editor(), nullptr);
    EXPECT_TRUE(browser.editor()->hasFocus());
}

// Disabling a property closes its open editor and greys its row. Making the row current again
// opens no editor.
TEST_F(QtTreePropertyBrowserTest, DisabledRowIsGreyAndOpensNoEditor)
{
    browser.setCurrentItem(browser.topLevelItems().at(0));
    ASSERT_NE(browser.editor(), nullptr);
    number->setEnabled(false);
    EXPECT_EQ(browser.editor(), nullptr) << "disabling closes the open editor";
    EXPECT_TRUE(tree()->topLevelItem(0)->isDisabled());
    browser.setCurrentItem(nullptr);
    browser.setCurrentItem(browser.topLevelItems().at(0));
    EXPECT_EQ(browser.editor(), nullptr);
}

// The enum's combo-box editor must be destroyed while its property still exists in the manager.
// The destroyed handler records that, and the browser is cleared before the manager to check the
// order.
TEST_F(QtTreePropertyBrowserTest, EditorGoesBeforeItsPropertyOnClear)
{
    QtProperty* choice = manager.addProperty(QtVariantPropertyManager::enumTypeId(), "Choice");
    manager.setAttribute(choice, "enumNames", QStringList{"a", "b"});
    browser.addProperty(choice);
    browser.setCurrentItem(browser.topLevelItems().at(2));
    ASSERT_NE(qobject_cast<QComboBox*>(browser.editor()), nullptr);
    bool propertyAliveAtEditorEnd = false;
    QObject::connect(browser.editor(), &QObject::destroyed,
                     [&] { propertyAliveAtEditorEnd = manager.properties().contains(choice); });
    browser.clear();
    manager.clear();
    EXPECT_TRUE(propertyAliveAtEditorEnd);
    EXPECT_TRUE(browser.topLevelItems().isEmpty());
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
}

// Deleting the current row's property removes that row and its editor, and no editor opens on the
// remaining row.
TEST_F(QtTreePropertyBrowserTest, DestroyedPropertyLeavesTheTree)
{
    browser.setCurrentItem(browser.topLevelItems().at(0));
    delete number;
    EXPECT_EQ(browser.topLevelItems().size(), 1);
    EXPECT_EQ(browser.editor(), nullptr) << "removing rows opens no editor elsewhere";
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), "Colour");
}

// With the factory unbound from the manager, making a row current opens no editor, and the
// factory's createEditor returns null for the property.
TEST_F(QtTreePropertyBrowserTest, UnboundManagerOpensNoEditor)
{
    browser.unsetFactoryForManager(&manager);
    browser.setCurrentItem(browser.topLevelItems().at(0));
    EXPECT_EQ(browser.editor(), nullptr);
    EXPECT_EQ(static_cast<QtAbstractEditorFactoryBase&>(factory).createEditor(number, nullptr), nullptr);
}

} // namespace
