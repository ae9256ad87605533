/*
 * Tests the editor factory against the extended manager. The tests cover which widget each
 * property type gets, how live update decides when edits reach the manager, and how editors of one
 * property stay in step. They also cover how octet bounds, modes, serial ports, read-only and echo
 * mode shape the editor. The fixture registers the manager with the factory. add creates a
 * property named p with an optional start value, and open asks the factory for an editor of an
 * expected class under a parent form.
 */
#include "core/ByteArrayEdit.h"
#include "core/HexLineEdit.h"
#include "core/KnxKeyringProjectsWidget.h"
#include "core/ModedKnxAddressWidget.h"
#include "core/ModedSpinBox.h"
#include "core/UIntSpinBox.h"
#include "core/propertybrowser/QtProperty.h"
#include "core/propertybrowser/extension/ColorEditWidget.h"
#include "core/propertybrowser/extension/SerialPortWidget.h"
#include "core/propertybrowser/extension/VariantEditorFactory.h"
#include "core/propertybrowser/extension/VariantPropertyManager.h"

#include "FakeSerialPorts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using qcl::VariantPropertyManager;

namespace {

using Bytes = std::vector<unsigned char>;

class VariantEditorFactoryTest : public ::testing::Test
{
protected:
    VariantEditorFactoryTest() { factory.addPropertyManager(&manager); }

    QtProperty* add(int type, const QVariant& value = QVariant())
    {
        QtProperty* property = manager.addProperty(type, "p");
        // An invalid value keeps the manager's default, so properties can be made without a start
        // value.
        if (value.isValid())
            manager.setValue(property, value);
        return property;
    }

    template <class Editor>
    std::unique_ptr<Editor> open(QtProperty* property)
    {
        // The editor is parented to form, and returning it in a unique_ptr lets a test destroy it
        // early by reset.
        QWidget* editor = static_cast<QtAbstractEditorFactoryBase&>(factory).createEditor(property, &form);
        auto* typed = qobject_cast<Editor*>(editor);
        EXPECT_NE(typed, nullptr) << "the editor is a " << (editor ? editor->metaObject()->className() : "null");
        // An editor of the wrong class is deleted here and a null pointer is returned after the
        // failed expectation.
        if (!typed)
            delete editor;
        return std::unique_ptr<Editor>(typed);
    }

    QWidget form;
    VariantPropertyManager manager;
    qcl::VariantEditorFactory factory;
};

TEST_F(VariantEditorFactoryTest, TextEditorReportsEachKeystrokeOnlyWithLiveUpdate)
{
    for (const bool live : {true, false}) {
        factory.setLiveUpdate(live);
        QtProperty* text = add(QMetaType::QString);
        auto editor = open<QLineEdit>(text);
        QSignalSpy values(&manager, &VariantPropertyManager::valueChanged);
        QTest::keyClicks(editor.get(), "ab");
        // With live update each of the two keystrokes changes the value. Without it, Return
        // commits once. With it, Return adds nothing because the value is already "ab".
        EXPECT_EQ(values.count(), live ? 2 : 0) << "live update " << live;
        QTest::keyClick(editor.get(), Qt::Key_Return);
        EXPECT_EQ(manager.value(text), "ab");
        EXPECT_EQ(values.count(), live ? 2 : 1) << "live update " << live;
    }
}

TEST_F(VariantEditorFactoryTest, LiveUpdateReachesEveryEditorKind)
{
    for (const bool live : {true, false}) {
        factory.setLiveUpdate(live);
        auto number = open<qcl::ModedSpinBox>(add(QMetaType::UInt));
        // The factory's live update reaches the moded spin box's keyboard tracking and the byte
        // editor's live update, while the plain int spin box tracks either way.
        EXPECT_EQ(number->spinBox()->keyboardTracking(), live);
        auto bytes = open<qcl::ByteArrayEdit>(add(qcl::byteVectorMetaTypeId()));
        EXPECT_EQ(bytes->dataEdit()->liveUpdate(), live);
        auto integer = open<QSpinBox>(add(QMetaType::Int));
        EXPECT_TRUE(integer->keyboardTracking()) << "the layer's spin boxes always track";

        QtProperty* address = add(VariantPropertyManager::knxAddressTypeId(), 0x1101);
        auto addressEditor = open<qcl::ModedKnxAddressWidget>(address);
        addressEditor->setAddress(0x1203);
        EXPECT_EQ(manager.value(address), live ? 0x1203 : 0x1101);
        addressEditor.reset();
        // Without live update the address reaches the manager only when its editor is destroyed.
        EXPECT_EQ(manager.value(address), 0x1203) << "the closing editor reports without live update";
    }
}

TEST_F(VariantEditorFactoryTest, TwoEditorsOfOnePropertyStayInStep)
{
    QtProperty* number = add(QMetaType::UInt, 5U);
    auto first = open<qcl::ModedSpinBox>(number);
    auto second = open<qcl::ModedSpinBox>(number);
    QSignalSpy values(&manager, &VariantPropertyManager::valueChanged);
    // An edit in one editor passes through the manager into the other with a single valueChanged,
    // and a change made on the manager reaches both editors.
    first->setValue(9);
    EXPECT_EQ(second->value(), 9U);
    EXPECT_EQ(values.count(), 1);
    manager.setValue(number, 11U);
    EXPECT_EQ(first->value(), 11U);
    EXPECT_EQ(second->value(), 11U);
    EXPECT_EQ(values.count(), 2);

    first.reset();
    manager.setValue(number, 12U);
    // With the first editor gone, updates still reach the second.
    EXPECT_EQ(second->value(), 12U) << "a closed editor leaves the tables";
}

TEST_F(VariantEditorFactoryTest, FixedLengthByteStringHasNoLengthControl)
{
    QtProperty* bytes = add(qcl::byteVectorMetaTypeId(), QVariant::fromValue(Bytes{1, 2, 3, 4}));
    manager.setAttribute(bytes, "minNumberOfOctets", 4U);
    manager.setAttribute(bytes, "maxNumberOfOctets", 4U);
    QSignalSpy values(&manager, &VariantPropertyManager::valueChanged);
    auto editor = open<qcl::ByteArrayEdit>(bytes);
    form.show();
    // Equal minimum and maximum octet counts hide the length control, and opening writes back the
    // same bytes, which emits nothing.
    EXPECT_FALSE(editor->lengthEdit()->isVisible());
    EXPECT_EQ(editor->bytes(), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(values.count(), 0) << "the bytes written back on opening are the property's own";

    // Growing to 5 after shrinking to 3 keeps the fourth byte 4 and pads the fifth with 0.
    editor->lengthEdit()->setValue(3);
    editor->setMaximumLength(5);
    editor->lengthEdit()->setValue(5);
    EXPECT_EQ(manager.value(bytes).value<Bytes>(), (Bytes{1, 2, 3, 4, 0}));
}

TEST_F(VariantEditorFactoryTest, UnsignedEditorTakesItsAttributesInOrder)
{
    QtProperty* number = add(QMetaType::UInt, 77U);
    manager.setAttribute(number, "mode", 4U);
    manager.setAttribute(number, "allowedModes", 7U);
    auto editor = open<qcl::ModedSpinBox>(number);
    // The mode attribute is taken before allowedModes, and the spin box then reports mode 1;
    // allowed modes 7 give three choices.
    EXPECT_EQ(editor->spinBox()->mode(), 1U) << "percent is applied before it is offered";
    EXPECT_EQ(editor->modeBox()->count(), 3);

    QSignalSpy values(&manager, &VariantPropertyManager::valueChanged);
    // Picking mode 2 writes only the mode attribute: the value stays 77 and no valueChanged is
    // emitted.
    editor->modeBox()->setCurrentIndex(editor->modeBox()->findData(2U));
    EXPECT_EQ(manager.attributeValue(number, "mode"), 2);
    EXPECT_EQ(manager.value(number), QVariant(77U));
    EXPECT_EQ(values.count(), 0);
}

TEST_F(VariantEditorFactoryTest, SerialPortEditorOffersTheMachinesPorts)
{
    {
        const talvo::test::FakeSerialPorts ports({"ttyUSB0", "ttyS1"});
        factory.setSerialPortEnumerator(ports.enumerator());
        // A stored port missing from the list is replaced by the first listed port, ttyS1, and
        // written to the manager; index 1 then selects ttyUSB0.
        QtProperty* gone = add(VariantPropertyManager::serialPortTypeId(), "/dev/ttyACM7");
        auto editor = open<qcl::SerialPortWidget>(gone);
        EXPECT_EQ(manager.value(gone), ports.node("ttyS1")) << "the first port replaces a port that is gone";
        editor->setCurrentIndex(1);
        EXPECT_EQ(manager.value(gone), ports.node("ttyUSB0"));
    }
    // With no ports the editor shows "No port" and the stored path is kept.
    const talvo::test::FakeSerialPorts none({});
    factory.setSerialPortEnumerator(none.enumerator());
    QtProperty* kept = add(VariantPropertyManager::serialPortTypeId(), "/dev/ttyACM7");
    auto editor = open<qcl::SerialPortWidget>(kept);
    EXPECT_EQ(editor->currentText(), "No port");
    EXPECT_EQ(manager.value(kept), "/dev/ttyACM7");
}

TEST_F(VariantEditorFactoryTest, EachTypeGetsItsEditor)
{
    QtProperty* readOnlyProject = add(VariantPropertyManager::keyringProjectTypeId());
    // The read-only attribute disables the keyring editor.
    manager.setAttribute(readOnlyProject, "readOnly", true);
    EXPECT_FALSE(open<qcl::KnxKeyringProjectsWidget>(readOnlyProject)->isEnabled());
    auto colour = open<qcl::ColorEditWidget>(add(QMetaType::QColor, QColor(1, 2, 3)));
    EXPECT_EQ(colour->value(), QColor(1, 2, 3));
    EXPECT_NE(open<QCheckBox>(add(QMetaType::Bool)), nullptr);
    EXPECT_NE(open<QSpinBox>(add(QMetaType::Int)), nullptr);

    QtProperty* secret = add(QMetaType::QString, "pw");
    manager.setAttribute(secret, "echoMode", int(QLineEdit::Password));
    EXPECT_EQ(open<QLineEdit>(secret)->echoMode(), QLineEdit::Password);
    QtProperty* address = add(VariantPropertyManager::knxAddressTypeId(), 0x0A03);
    // Setting addressType leaves the address 0x0A03 unchanged in the editor.
    manager.setAttribute(address, "addressType", 1U);
    EXPECT_EQ(open<qcl::ModedKnxAddressWidget>(address)->address(), 0x0A03);
}

} // namespace
