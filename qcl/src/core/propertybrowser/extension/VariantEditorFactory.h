// VariantEditorFactory: the in-place editors of the property collection widget. For the kinds of
// VariantPropertyManager and for texts and colours it builds this library's widgets, applies the
// property's attributes once, on creation, and keeps every open editor and its property in step
// in both directions; every other kind gets QtVariantEditorFactory's editor.
//
// | property type      | editor                   | attributes applied, in order                             |
// |--------------------|--------------------------|----------------------------------------------------------|
// | UInt               | ModedSpinBox             | minimum, maximum, mode, allowedModes, readOnly, singleStep|
// | String             | QLineEdit                | echoMode, readOnly, regExp                               |
// | byte vector        | ByteArrayEdit            | minNumberOfOctets, maxNumberOfOctets                     |
// | Color              | ColorEditWidget          | none                                                     |
// | KNX address        | ModedKnxAddressWidget    | addressMode, addressType, readOnly                       |
// | serial port        | SerialPortWidget         | readOnly (disables)                                      |
// | keyring project    | KnxKeyringProjectsWidget | readOnly (disables)                                      |
//
// Live update (on by default) decides how editors created afterwards report: on every keystroke or
// only when editing ends. Edits go to the property's manager when the factory serves it; a change of
// the property reaches every other open editor of it with the editor's signals blocked. A typed
// number that an unsigned editor refused (no number of its range) is reported as valueRefused with
// the editor's reason, so that the owner can say why; the property keeps its value. GUI thread
// only.
#pragma once

#include "core/ByteVector.h"
#include "core/propertybrowser/QtVariantEditorFactory.h"
#include "io/serial/SerialPortEnumerator.h"

#include <QColor>
#include <QList>
#include <QMap>

#include <utility>
#include <vector>

class QLineEdit;

namespace qcl {

class ByteArrayEdit;
class ColorEditWidget;
class KnxKeyringProjectsWidget;
class ModedKnxAddressWidget;
class ModedSpinBox;
class SerialPortWidget;

class VariantEditorFactory : public QtVariantEditorFactory
{
    Q_OBJECT

public:
    explicit VariantEditorFactory(QObject* parent = nullptr);
    ~VariantEditorFactory() override;

    void setLiveUpdate(bool liveUpdate) { _liveUpdate = liveUpdate; }
    // Where serial-port editors read the ports from (tests point it at a tree of their own).
    void setSerialPortEnumerator(const vormek::io::serial::SerialPortEnumerator& enumerator)
    {
        _serialPorts = enumerator;
    }

signals:
    void valueRefused(QtProperty* property, QString reason);

protected:
    void connectPropertyManager(QtVariantPropertyManager* manager) override;
    QWidget* createEditor(QtVariantPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtVariantPropertyManager* manager) override;

private slots:
    void onPropertyChanged(QtProperty* property, QVariant value);
    void onPropertyAttributeChanged(QtProperty* property, QString attribute, QVariant value);
    void onBytesChanged(std::vector<unsigned char> value);
    void onUintChanged(QVariant value);
    void onModeChanged(uint mode);
    void onUintRefused(QString reason);
    void onStringChanged(QString value);
    void onStringChanged();
    void onColorChanged(QColor color);
    void onAddressChanged(ushort address);
    void onSerialPortChanged(QString text);
    void onKeyringProjectsChanged(QString text);
    void onEditorDestroyed(QObject* object);

private:
    // The open editors of one kind: each property's editors and each editor's property.
    template <class Editor>
    struct EditorTable
    {
        QMap<QtProperty*, QList<Editor*>> editorsOfProperty;
        // Keyed by the editor as a QObject, which is all a destroyed editor still is.
        QMap<QObject*, std::pair<QtProperty*, Editor*>> entries;

        void add(QtProperty* property, Editor* editor);
        bool remove(QObject* editor);
    };

    QWidget* createOwnEditor(QtVariantPropertyManager* manager, QtProperty* property, QWidget* parent);
    template <class Editor>
    void enter(EditorTable<Editor>& table, QtProperty* property, Editor* editor);
    // The manager and property of the sending editor, or nulls when either is unknown.
    template <class Editor>
    QtVariantPropertyManager* senderTarget(const EditorTable<Editor>& table, QtProperty*& property) const;
    template <class Editor>
    void setFromSender(const EditorTable<Editor>& table, const QVariant& value);

    bool _liveUpdate = true;
    vormek::io::serial::SerialPortEnumerator _serialPorts;
    EditorTable<ModedSpinBox> _uintEditors;
    EditorTable<QLineEdit> _textEditors;
    EditorTable<ByteArrayEdit> _byteEditors;
    EditorTable<ColorEditWidget> _colorEditors;
    EditorTable<ModedKnxAddressWidget> _addressEditors;
    EditorTable<SerialPortWidget> _serialPortEditors;
    EditorTable<KnxKeyringProjectsWidget> _keyringEditors;
};

} // namespace qcl
