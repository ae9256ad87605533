/*
 * Extends the Qt variant editor factory with its own editors for unsigned numbers, text, byte
 * vectors, colours, KNX addresses, serial ports and keyring projects, and hands other types to the
 * base factory. createOwnEditor sets up each editor from the property's attributes and value,
 * records it in the EditorTable for its type and connects its signals. Each edit returns to a slot
 * that finds the property through sender() and writes the value to the manager. Manager value
 * changes flow back through onPropertyChanged into every open editor of that property, with its
 * signals blocked. An editor's destroyed signal removes it from its table, and the destructor
 * disconnects the editors still alive.
 */
#include "core/propertybrowser/extension/VariantEditorFactory.h"

#include "core/ByteArrayEdit.h"
#include "core/KnxKeyringProjectsWidget.h"
#include "core/ModedKnxAddressWidget.h"
#include "core/ModedSpinBox.h"
#include "core/propertybrowser/extension/ColorEditWidget.h"
#include "core/propertybrowser/extension/SerialPortWidget.h"
#include "core/propertybrowser/extension/VariantPropertyManager.h"

#include <QLineEdit>
#include <QRegExpValidator>
#include <QSignalBlocker>

namespace qcl {

namespace {

// The attribute's value when the property holds one that converts to T.
template <typename T>
bool attributeAs(const QtVariantPropertyManager* manager, const QtProperty* property, const char* name, T& result)
{
    // The result is left untouched when the attribute is missing or does not convert to T.
    const QVariant value = manager->attributeValue(property, QString::fromLatin1(name));
    if (!value.isValid() || !value.canConvert<T>())
        return false;
    result = value.value<T>();
    return true;
}

template <typename T, typename Apply>
void applyAttribute(const QtVariantPropertyManager* manager, const QtProperty* property, const char* name,
                    Apply apply)
{
    // apply runs only when the property holds the attribute in a convertible form; otherwise the
    // editor keeps its own default.
    T value{};
    if (attributeAs(manager, property, name, value))
        apply(value);
}

} // namespace

template <class Editor>
void VariantEditorFactory::EditorTable<Editor>::add(QtProperty* property, Editor* editor)
{
    // Two indexes of the same pairs: by property, to push values into every open editor of it, and
    // by editor, to find the property of a signal's sender. Several editors may share one
    // property.
    editorsOfProperty[property].append(editor);
    entries.insert(editor, {property, editor});
}

template <class Editor>
bool VariantEditorFactory::EditorTable<Editor>::remove(QObject* editor)
{
    // Returns false when this table does not hold the editor, so onEditorDestroyed can try the
    // tables in turn. Otherwise the editor leaves both indexes, and a property left with no
    // editors is dropped.
    const auto entry = entries.find(editor);
    if (entry == entries.end())
        return false;
    auto editors = editorsOfProperty.find(entry->first);
    editors->removeOne(entry->second);
    if (editors->isEmpty())
        editorsOfProperty.erase(editors);
    entries.erase(entry);
    return true;
}

VariantEditorFactory::VariantEditorFactory(QObject* parent) : QtVariantEditorFactory(parent)
{
}

VariantEditorFactory::~VariantEditorFactory()
{
    // Editors that outlive the factory must not report their end to it.
    const auto forget = [this](const auto& table) {
        // Disconnecting every signal to this factory removes the destroyed connection as well as
        // the value slots.
        for (QObject* editor : table.entries.keys())
            disconnect(editor, nullptr, this, nullptr);
    };
    forget(_uintEditors);
    forget(_textEditors);
    forget(_byteEditors);
    forget(_colorEditors);
    forget(_addressEditors);
    forget(_serialPortEditors);
    forget(_keyringEditors);
}

void VariantEditorFactory::connectPropertyManager(QtVariantPropertyManager* manager)
{
    // The factory's own slots are connected in addition to those of the base class;
    // disconnectPropertyManager removes both in the same order.
    connect(manager, &QtVariantPropertyManager::valueChanged, this, &VariantEditorFactory::onPropertyChanged);
    connect(manager, &QtVariantPropertyManager::attributeChanged, this,
            &VariantEditorFactory::onPropertyAttributeChanged);
    QtVariantEditorFactory::connectPropertyManager(manager);
}

void VariantEditorFactory::disconnectPropertyManager(QtVariantPropertyManager* manager)
{
    disconnect(manager, &QtVariantPropertyManager::valueChanged, this, &VariantEditorFactory::onPropertyChanged);
    disconnect(manager, &QtVariantPropertyManager::attributeChanged, this,
               &VariantEditorFactory::onPropertyAttributeChanged);
    QtVariantEditorFactory::disconnectPropertyManager(manager);
}

template <class Editor>
void VariantEditorFactory::enter(EditorTable<Editor>& table, QtProperty* property, Editor* editor)
{
    table.add(property, editor);
    // Each registration comes with a destroyed connection, so an editor deleted by the browser
    // leaves its table.
    connect(editor, &QObject::destroyed, this, &VariantEditorFactory::onEditorDestroyed);
}

QWidget* VariantEditorFactory::createEditor(QtVariantPropertyManager* manager, QtProperty* property, QWidget* parent)
{
    // A type this factory handles never reaches the base factory; a null result hands the property
    // to QtVariantEditorFactory.
    if (QWidget* editor = createOwnEditor(manager, property, parent))
        return editor;
    return QtVariantEditorFactory::createEditor(manager, property, parent);
}

QWidget* VariantEditorFactory::createOwnEditor(QtVariantPropertyManager* manager, QtProperty* property,
                                               QWidget* parent)
{
    const int type = manager->propertyType(property);
    const QVariant value = manager->value(property);
    // Each attribute is applied only if it is present. "minimum" and "maximum" are those set by
    // createProperty or applyRanges, and "mode" and "allowedModes" come from the row's attributes.
    if (type == QMetaType::UInt) {
        auto* editor = new ModedSpinBox(parent);
        applyAttribute<uint>(manager, property, "minimum", [editor](uint v) { editor->setMinimum(v); });
        applyAttribute<uint>(manager, property, "maximum", [editor](uint v) { editor->setMaximum(v); });
        applyAttribute<uint>(manager, property, "mode", [editor](uint v) { editor->setMode(v); });
        applyAttribute<uint>(manager, property, "allowedModes", [editor](uint v) { editor->setModes(v); });
        applyAttribute<bool>(manager, property, "readOnly", [editor](bool v) { editor->setReadOnly(v); });
        applyAttribute<uint>(manager, property, "singleStep", [editor](uint v) { editor->setSingleStep(int(v)); });
        // With live update, each keystroke changes the value; without it, only a finished entry
        // does.
        editor->setKeyboardTracking(_liveUpdate);
        // The initial value is set before the signals are connected, so it is not written back to
        // the property. The other editors follow the same order.
        editor->setValue(value.toUInt());
        enter(_uintEditors, property, editor);
        connect(editor, &ModedSpinBox::valueChanged, this, &VariantEditorFactory::onUintChanged);
        connect(editor, &ModedSpinBox::modeChanged, this, &VariantEditorFactory::onModeChanged);
        connect(editor, &ModedSpinBox::refused, this, &VariantEditorFactory::onUintRefused);
        return editor;
    }
    if (type == QMetaType::QString) {
        auto* editor = new QLineEdit(parent);
        applyAttribute<int>(manager, property, "echoMode",
                            [editor](int v) { editor->setEchoMode(QLineEdit::EchoMode(v)); });
        applyAttribute<bool>(manager, property, "readOnly", [editor](bool v) { editor->setReadOnly(v); });
        // An invalid or empty pattern leaves the editor without a validator; the validator is
        // parented to the editor and is deleted with it.
        applyAttribute<QRegExp>(manager, property, "regExp", [editor](const QRegExp& v) {
            if (v.isValid() && !v.isEmpty())
                editor->setValidator(new QRegExpValidator(v, editor));
        });
        editor->setText(value.toString());
        enter(_textEditors, property, editor);
        // With live update, every text change is written. Otherwise the text is written once
        // editing finishes, through the overload that reads the sender's text.
        if (_liveUpdate)
            connect(editor, &QLineEdit::textChanged, this, QOverload<QString>::of(&VariantEditorFactory::onStringChanged));
        else
            connect(editor, &QLineEdit::editingFinished, this, QOverload<>::of(&VariantEditorFactory::onStringChanged));
        return editor;
    }
    if (type == byteVectorMetaTypeId()) {
        auto* editor = new ByteArrayEdit(parent);
        applyAttribute<uint>(manager, property, "minNumberOfOctets",
                             [editor](uint v) { editor->setMinimumLength(int(v)); });
        applyAttribute<uint>(manager, property, "maxNumberOfOctets",
                             [editor](uint v) { editor->setMaximumLength(int(v)); });
        editor->setLiveUpdate(_liveUpdate);
        editor->setBytes(value.value<std::vector<unsigned char>>());
        enter(_byteEditors, property, editor);
        connect(editor, &ByteArrayEdit::bytesChanged, this, &VariantEditorFactory::onBytesChanged);
        // The property takes the bytes as the length limits leave them.
        editor->emitBytesChanged();
        return editor;
    }
    if (type == QMetaType::QColor) {
        auto* editor = new ColorEditWidget(parent);
        // Colour editors take no attributes, only the value.
        editor->setValue(value.value<QColor>());
        enter(_colorEditors, property, editor);
        connect(editor, &ColorEditWidget::valueChanged, this, &VariantEditorFactory::onColorChanged);
        return editor;
    }
    if (type == VariantPropertyManager::knxAddressTypeId()) {
        auto* editor = new ModedKnxAddressWidget(parent);
        applyAttribute<uint>(manager, property, "addressMode", [editor](uint v) { editor->setMode(int(v)); });
        applyAttribute<uint>(manager, property, "addressType", [editor](uint v) { editor->setAddressType(int(v)); });
        applyAttribute<bool>(manager, property, "readOnly", [editor](bool v) { editor->setReadOnly(v); });
        editor->setLiveUpdate(_liveUpdate);
        // Only the low 16 bits of the stored unsigned value reach the editor.
        editor->setAddress(static_cast<unsigned short>(value.toUInt()));
        enter(_addressEditors, property, editor);
        connect(editor, &ModedKnxAddressWidget::addressChanged, this, &VariantEditorFactory::onAddressChanged);
        return editor;
    }
    if (type == VariantPropertyManager::serialPortTypeId()) {
        // The port list is read from _serialPorts at construction, so each editor shows the ports
        // present when it opens.
        auto* editor = new SerialPortWidget(parent, _serialPorts);
        applyAttribute<bool>(manager, property, "readOnly", [editor](bool v) { editor->setEnabled(!v); });
        editor->setCurrentText(value.toString());
        enter(_serialPortEditors, property, editor);
        connect(editor, &SerialPortWidget::currentTextChanged, this, &VariantEditorFactory::onSerialPortChanged);
        // A port that is gone gives way to the port the list shows.
        if (editor->isPortCurrent() && editor->currentText() != value.toString())
            manager->setValue(property, editor->currentText());
        return editor;
    }
    if (type == VariantPropertyManager::keyringProjectTypeId()) {
        auto* editor = new KnxKeyringProjectsWidget(parent);
        applyAttribute<bool>(manager, property, "readOnly", [editor](bool v) { editor->setEnabled(!v); });
        editor->setCurrentKeyringId(value.toString());
        enter(_keyringEditors, property, editor);
        connect(editor, &KnxKeyringProjectsWidget::currentKeyringChanged, this,
                &VariantEditorFactory::onKeyringProjectsChanged);
        // As for serial ports: when the current entry is a project and its id differs from the
        // stored one, the property takes the shown id. Other kinds of entry leave the property as
        // it is.
        const bool isProject = editor->currentIndex() != -1 &&
                               editor->currentData(KnxKeyringProjectsWidget::KindRole).toUInt() ==
                                   KnxKeyringProjectsWidget::ProjectKind;
        if (isProject && editor->currentKeyringId() != value.toString())
            manager->setValue(property, editor->currentKeyringId());
        return editor;
    }
    return nullptr;
}

template <class Editor>
QtVariantPropertyManager* VariantEditorFactory::senderTarget(const EditorTable<Editor>& table,
                                                             QtProperty*& property) const
{
    // The sender is looked up among this table's editors. An unknown sender gives a null property
    // and so no manager; propertyManager is the base factory's manager of the property.
    property = table.entries.value(sender()).first;
    return property ? propertyManager(property) : nullptr;
}

template <class Editor>
void VariantEditorFactory::setFromSender(const EditorTable<Editor>& table, const QVariant& value)
{
    QtProperty* property = nullptr;
    if (QtVariantPropertyManager* manager = senderTarget(table, property))
        manager->setValue(property, value);
}

void VariantEditorFactory::onUintChanged(QVariant value)
{
    // Converted to unsigned before writing, so the property keeps a UInt value.
    setFromSender(_uintEditors, value.toUInt());
}

void VariantEditorFactory::onModeChanged(uint mode)
{
    QtProperty* property = nullptr;
    if (QtVariantPropertyManager* manager = senderTarget(_uintEditors, property))
        manager->setAttribute(property, QStringLiteral("mode"), mode);
}

void VariantEditorFactory::onUintRefused(QString reason)
{
    QtProperty* property = nullptr;
    // A refusal leaves the property unchanged and is passed on together with the property.
    if (senderTarget(_uintEditors, property))
        emit valueRefused(property, reason);
}

void VariantEditorFactory::onStringChanged(QString value)
{
    setFromSender(_textEditors, value);
}

void VariantEditorFactory::onStringChanged()
{
    // Used when live update is off: editingFinished carries no text, so the text is read from the
    // sending line edit.
    if (auto* editor = qobject_cast<QLineEdit*>(sender()))
        setFromSender(_textEditors, editor->text());
}

void VariantEditorFactory::onBytesChanged(std::vector<unsigned char> value)
{
    setFromSender(_byteEditors, QVariant::fromValue(value));
}

void VariantEditorFactory::onColorChanged(QColor color)
{
    setFromSender(_colorEditors, color);
}

void VariantEditorFactory::onAddressChanged(ushort address)
{
    // The address is stored in the property as an int.
    setFromSender(_addressEditors, int(address));
}

void VariantEditorFactory::onSerialPortChanged(QString text)
{
    const auto* editor = qobject_cast<SerialPortWidget*>(sender());
    // The "No port" placeholder, UserRole 0, is never written as a port name.
    if (editor && editor->isPortCurrent())
        setFromSender(_serialPortEditors, text);
}

void VariantEditorFactory::onKeyringProjectsChanged(QString text)
{
    setFromSender(_keyringEditors, text);
}

void VariantEditorFactory::onPropertyChanged(QtProperty* property, QVariant value)
{
    // Pushes the new value into every open editor of the property. Editors that already hold it
    // are skipped, which includes the one the edit came from. The blocker keeps setValue from
    // emitting, so the change is not written back to the manager.
    for (ModedSpinBox* editor : _uintEditors.editorsOfProperty.value(property))
        if (editor->value() != value.toUInt()) {
            const QSignalBlocker blocker(editor);
            editor->setValue(value.toUInt());
        }
    for (QLineEdit* editor : _textEditors.editorsOfProperty.value(property))
        if (editor->text() != value.toString()) {
            const QSignalBlocker blocker(editor);
            editor->setText(value.toString());
        }
    for (ByteArrayEdit* editor : _byteEditors.editorsOfProperty.value(property)) {
        const auto bytes = value.value<std::vector<unsigned char>>();
        if (editor->bytes() != bytes) {
            const QSignalBlocker blocker(editor);
            editor->setBytes(bytes);
        }
    }
    for (ColorEditWidget* editor : _colorEditors.editorsOfProperty.value(property))
        if (editor->value() != value.value<QColor>()) {
            const QSignalBlocker blocker(editor);
            editor->setValue(value.value<QColor>());
        }
    for (ModedKnxAddressWidget* editor : _addressEditors.editorsOfProperty.value(property)) {
        // The same 16-bit narrowing as when the editor is created.
        const auto address = static_cast<unsigned short>(value.toUInt());
        if (editor->address() != address) {
            const QSignalBlocker blocker(editor);
            editor->setAddress(address);
        }
    }
    for (SerialPortWidget* editor : _serialPortEditors.editorsOfProperty.value(property))
        if (editor->currentText() != value.toString()) {
            const QSignalBlocker blocker(editor);
            editor->setCurrentText(value.toString());
        }
    for (KnxKeyringProjectsWidget* editor : _keyringEditors.editorsOfProperty.value(property))
        if (editor->currentKeyringId() != value.toString()) {
            const QSignalBlocker blocker(editor);
            editor->setCurrentKeyringId(value.toString());
        }
}

void VariantEditorFactory::onPropertyAttributeChanged(QtProperty*, QString, QVariant)
{
    // Open editors keep the attributes they were created with.
}

void VariantEditorFactory::onEditorDestroyed(QObject* object)
{
    // The short-circuit stops at the first table that held the object. The object is being
    // destroyed, so it is matched by pointer only and not cast.
    _uintEditors.remove(object) || _textEditors.remove(object) || _byteEditors.remove(object) ||
        _colorEditors.remove(object) || _addressEditors.remove(object) || _serialPortEditors.remove(object) ||
        _keyringEditors.remove(object);
}

} // namespace qcl
