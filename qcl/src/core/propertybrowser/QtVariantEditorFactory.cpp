/*
 * Builds and keeps in step the in-place editors for the value kinds of QtVariantPropertyManager.
 * The protected createEditor makes a widget by property type and records it in two maps:
 * _editorsOfProperty for fanning a manager change out to every editor, and _entries for routing an
 * edit back through commit. The manager's valueChanged and attributeChanged signals both lead to
 * refresh, which writes with the editor's signals blocked. The public createEditor also stores
 * each editor's opening value for restoreOpeningValue. A destroyed editor is removed from all
 * maps.
 */
#include "core/propertybrowser/QtVariantEditorFactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QSignalBlocker>
#include <QSpinBox>

QtVariantEditorFactory::QtVariantEditorFactory(QObject* parent) : QtAbstractEditorFactory(parent)
{
}

QtVariantEditorFactory::~QtVariantEditorFactory()
{
    // Detaches each editor's destroyed signal from slotEditorDestroyed, so an editor destroyed
    // after this point no longer calls back into the hashes of this factory.
    for (QObject* editor : _entries.keys())
        disconnect(editor, &QObject::destroyed, this, &QtVariantEditorFactory::slotEditorDestroyed);
}

void QtVariantEditorFactory::connectPropertyManager(QtVariantPropertyManager* manager)
{
    // A value change and an attribute change are handled the same way: each re-reads the whole
    // state into every open editor of the property.
    connect(manager, &QtVariantPropertyManager::valueChanged, this, &QtVariantEditorFactory::slotPropertyChanged);
    connect(manager, &QtVariantPropertyManager::attributeChanged, this,
            &QtVariantEditorFactory::slotAttributeChanged);
}

void QtVariantEditorFactory::disconnectPropertyManager(QtVariantPropertyManager* manager)
{
    disconnect(manager, &QtVariantPropertyManager::valueChanged, this, &QtVariantEditorFactory::slotPropertyChanged);
    disconnect(manager, &QtVariantPropertyManager::attributeChanged, this,
               &QtVariantEditorFactory::slotAttributeChanged);
}

QWidget* QtVariantEditorFactory::createEditor(QtProperty* property, QWidget* parent)
{
    QWidget* editor = QtAbstractEditorFactory::createEditor(property, parent);
    if (!editor)
        return nullptr;
    // The value is read from the manager now, before any edit reaches it, which is what
    // restoreOpeningValue later puts back.
    _openingValues.insert(editor, {property, propertyManager(property)->value(property)});
    // Drops the entry when the editor dies, so the hash never keeps a destroyed editor as a key.
    connect(editor, &QObject::destroyed, this, [this](QObject* gone) { _openingValues.remove(gone); });
    return editor;
}

void QtVariantEditorFactory::restoreOpeningValue(QWidget* editor)
{
    // A missing editor yields a default pair with a null property, so an unknown or already
    // destroyed editor restores nothing.
    const auto opening = _openingValues.value(editor);
    if (!opening.first)
        return;
    // setValue is silent for an equal value, so restoring an unedited editor emits nothing.
    if (QtVariantPropertyManager* manager = propertyManager(opening.first))
        manager->setValue(opening.first, opening.second);
}

QWidget* QtVariantEditorFactory::createEditor(QtVariantPropertyManager* manager, QtProperty* property,
                                              QWidget* parent)
{
    // Only these five types get a widget; colour, flag and any other type fall through to the null
    // return.
    const int type = manager->propertyType(property);
    QWidget* editor = nullptr;
    if (type == QVariant::Bool) {
        auto* box = new QCheckBox(parent);
        connect(box, &QCheckBox::toggled, this, [this, box](bool checked) { commit(box, checked); });
        editor = box;
    } else if (type == QVariant::Int) {
        auto* box = new QSpinBox(parent);
        box->setKeyboardTracking(true);
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, box](int value) { commit(box, value); });
        editor = box;
    } else if (type == QVariant::Double) {
        auto* box = new QDoubleSpinBox(parent);
        box->setKeyboardTracking(true);
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, box](double value) { commit(box, value); });
        editor = box;
    } else if (type == QVariant::String) {
        auto* edit = new QLineEdit(parent);
        // textEdited fires only for user edits, not for setText, so refresh never turns into a
        // commit.
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) { commit(edit, text); });
        editor = edit;
    } else if (type == QtVariantPropertyManager::enumTypeId()) {
        auto* box = new QComboBox(parent);
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, box](int index) { commit(box, index); });
        editor = box;
    }
    if (!editor)
        return nullptr;
    // Registered before refresh and before any signal can reach commit, which looks the editor up
    // in _entries.
    _editorsOfProperty[property].append(editor);
    _entries.insert(editor, {property, editor});
    // Fills the new widget from the manager with signals blocked, so its default contents are
    // never committed as a value.
    refresh(editor, property);
    connect(editor, &QObject::destroyed, this, &QtVariantEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtVariantEditorFactory::refresh(QWidget* editor, QtProperty* property) const
{
    // Assumes the property belongs to a QtVariantPropertyManager.
    const auto* manager = static_cast<QtVariantPropertyManager*>(property->propertyManager());
    const QVariant value = manager->value(property);
    const auto attribute = [manager, property](const char* name) {
        return manager->attributeValue(property, QString::fromLatin1(name));
    };
    // Blocks the editor's signals until the scope ends, so the setters below do not call commit
    // and feed the value back to the manager.
    const QSignalBlocker blocker(editor);
    if (auto* box = qobject_cast<QCheckBox*>(editor)) {
        box->setChecked(value.toBool());
        box->setText(attribute("textVisible").toBool() ? property->valueText() : QString());
    } else if (auto* box = qobject_cast<QSpinBox*>(editor)) {
        // The range is set before the value so the box does not clamp against the old range: with
        // an old range 0 to 99 and a new one 100 to 200, setting 150 first would leave 99.
        box->setRange(attribute("minimum").toInt(), attribute("maximum").toInt());
        box->setSingleStep(attribute("singleStep").toInt());
        box->setValue(value.toInt());
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(editor)) {
        box->setRange(attribute("minimum").toDouble(), attribute("maximum").toDouble());
        box->setSingleStep(attribute("singleStep").toDouble());
        box->setValue(value.toDouble());
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setEchoMode(QLineEdit::EchoMode(attribute("echoMode").toInt()));
        edit->setReadOnly(attribute("readOnly").toBool());
        const QRegExp expression = attribute("regExp").toRegExp();
        // An empty or invalid expression leaves the current validator in place.
        if (!expression.isEmpty() && expression.isValid())
            edit->setValidator(new QRegExpValidator(expression, edit));
        // Each keystroke commits and comes back here through valueChanged; skipping an equal text
        // keeps setText from moving the cursor while the user types.
        if (edit->text() != value.toString())
            edit->setText(value.toString());
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const QStringList names = attribute("enumNames").toStringList();
        QStringList shown;
        for (int index = 0; index < box->count(); ++index)
            shown.append(box->itemText(index));
        // The list is rebuilt only when the names differ, so a value change alone just moves the
        // index.
        if (shown != names) {
            box->clear();
            box->addItems(names);
        }
        // An index of -1, an enumeration without names, leaves no item selected.
        box->setCurrentIndex(value.toInt());
    }
}

void QtVariantEditorFactory::commit(QWidget* editor, const QVariant& value)
{
    // An editor not made by the protected createEditor has no entry and a null property, so its
    // edits go nowhere.
    QtProperty* property = _entries.value(editor).first;
    if (!property)
        return;
    // The manager may clamp or refuse the value; a clamped value comes back through valueChanged
    // and refresh rewrites the editor.
    if (QtVariantPropertyManager* manager = propertyManager(property))
        manager->setValue(property, value);
}

void QtVariantEditorFactory::slotPropertyChanged(QtProperty* property, const QVariant&)
{
    for (QWidget* editor : _editorsOfProperty.value(property))
        refresh(editor, property);
}

void QtVariantEditorFactory::slotAttributeChanged(QtProperty* property, const QString&, const QVariant&)
{
    for (QWidget* editor : _editorsOfProperty.value(property))
        refresh(editor, property);
}

void QtVariantEditorFactory::slotEditorDestroyed(QObject* editor)
{
    // take removes the entry; an editor without one was never registered here.
    const auto entry = _entries.take(editor);
    if (!entry.first)
        return;
    auto editors = _editorsOfProperty.find(entry.first);
    editors->removeOne(entry.second);
    // A property with no open editors left is dropped from the hash.
    if (editors->isEmpty())
        _editorsOfProperty.erase(editors);
}
