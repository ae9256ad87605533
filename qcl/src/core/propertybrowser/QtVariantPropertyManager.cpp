/*
 * Keeps one record per property, its value plus named attributes, and turns every incoming value
 * into the property's value type within its attributes before storing it. The type is fixed at
 * creation: addProperty sets _creatingType, createProperty files it in _types, and
 * initializeProperty builds the default record. Colours and flags get child properties, parts,
 * each mirroring one channel or one bit; setValue pushes a parent's value down to its parts and a
 * part's value up to its parent, and the silence of setValue on equal values ends that round trip.
 * An attribute change can reclamp the value or rebuild flag children.
 */
#include "core/propertybrowser/QtVariantPropertyManager.h"

#include "core/propertybrowser/QtProperty.h"
#include "core/propertybrowser/QtPropertyBrowserUtils.h"

#include <QColor>
#include <QLineEdit>
#include <QRegExp>

#include <cfloat>
#include <climits>

namespace {

// Attribute keys; the editor factory reads the same names by their literal spelling, so both must
// match.
const QString TextVisible = QStringLiteral("textVisible");
const QString Minimum = QStringLiteral("minimum");
const QString Maximum = QStringLiteral("maximum");
const QString SingleStep = QStringLiteral("singleStep");
const QString RegExp = QStringLiteral("regExp");
const QString EchoMode = QStringLiteral("echoMode");
const QString ReadOnly = QStringLiteral("readOnly");
const QString EnumNames = QStringLiteral("enumNames");
const QString FlagNames = QStringLiteral("flagNames");

// Order matches the channel indices 0 to 3 of channel() and the argument order of the QColor built
// in updateFromPart.
const char* const ColorChannels[] = {"Red", "Green", "Blue", "Alpha"};

// What a password shows: a fixed mask that does not tell the length; nothing for an empty text.
QString maskedText(const QString& text)
{
    return text.isEmpty() ? QString() : QStringLiteral("********");
}

QVariant converted(const QVariant& value, int type)
{
    // A value already of the type is returned unchanged.
    if (value.userType() == type)
        return value;
    // A regular expression is built from the value's text as a pattern, not through QVariant
    // conversion.
    if (type == QVariant::RegExp && value.canConvert<QString>())
        return QRegExp(value.toString());
    QVariant result = value;
    // A failed conversion gives an invalid QVariant, which setValue and setAttribute treat as a
    // value to ignore: the text "abc" for an Int property changes nothing.
    if (!result.convert(type))
        return QVariant();
    return result;
}

int channel(const QColor& color, int index)
{
    switch (index) {
    case 0:
        return color.red();
    case 1:
        return color.green();
    case 2:
        return color.blue();
    default:
        // Index 3, and any other index, reads alpha.
        return color.alpha();
    }
}

} // namespace

QtVariantPropertyManager::QtVariantPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent)
{
}

QtVariantPropertyManager::~QtVariantPropertyManager()
{
    clear();
}

int QtVariantPropertyManager::enumTypeId()
{
    // Caches the meta type id of the tag type on first call; that id is the property type of every
    // enumeration.
    static const int id = qMetaTypeId<QtEnumPropertyType>();
    return id;
}

int QtVariantPropertyManager::flagTypeId()
{
    static const int id = qMetaTypeId<QtFlagPropertyType>();
    return id;
}

QtProperty* QtVariantPropertyManager::addProperty(int propertyType, const QString& name)
{
    if (!isPropertyTypeSupported(propertyType))
        return nullptr;
    // Saved and restored because this call can nest: initializing a colour adds its Int channels
    // through this same function, and the outer type must be back in place afterwards.
    const int outerType = _creatingType;
    _creatingType = propertyType;
    QtProperty* property = QtAbstractPropertyManager::addProperty(name);
    _creatingType = outerType;
    return property;
}

int QtVariantPropertyManager::propertyType(const QtProperty* property) const
{
    // An unknown property maps to 0, the Invalid type.
    return _types.value(property, 0);
}

int QtVariantPropertyManager::valueType(const QtProperty* property) const
{
    return valueType(propertyType(property));
}

QVariant QtVariantPropertyManager::value(const QtProperty* property) const
{
    return _records.value(property).value;
}

int QtVariantPropertyManager::valueType(int propertyType) const
{
    // Enumerations and flags keep their value as an int: an index or a bit mask.
    if (propertyType == enumTypeId() || propertyType == flagTypeId())
        return QVariant::Int;
    switch (propertyType) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::Double:
    case QVariant::String:
    case QVariant::Color:
        return propertyType;
    default:
        return QVariant::Invalid;
    }
}

bool QtVariantPropertyManager::isPropertyTypeSupported(int propertyType) const
{
    // Supported exactly when valueType maps the type to a real value type.
    return valueType(propertyType) != QVariant::Invalid;
}

QStringList QtVariantPropertyManager::attributes(int propertyType) const
{
    if (propertyType == enumTypeId())
        return {EnumNames};
    if (propertyType == flagTypeId())
        return {FlagNames};
    switch (propertyType) {
    case QVariant::Bool:
        return {TextVisible};
    case QVariant::Int:
    case QVariant::Double:
        return {Minimum, Maximum, SingleStep};
    case QVariant::String:
        return {RegExp, EchoMode, ReadOnly};
    default:
        return {};
    }
}

int QtVariantPropertyManager::attributeType(int propertyType, const QString& attribute) const
{
    if (!attributes(propertyType).contains(attribute))
        return QVariant::Invalid;
    // The bounds and step take the property's own type, Int or Double.
    if (attribute == Minimum || attribute == Maximum || attribute == SingleStep)
        return propertyType;
    if (attribute == TextVisible || attribute == ReadOnly)
        return QVariant::Bool;
    if (attribute == RegExp)
        return QVariant::RegExp;
    if (attribute == EchoMode)
        return QVariant::Int;
    // Only enumNames and flagNames remain at this point, both string lists.
    return QVariant::StringList;
}

QVariant QtVariantPropertyManager::attributeValue(const QtProperty* property, const QString& attribute) const
{
    return _records.value(property).attributes.value(attribute);
}

QVariant QtVariantPropertyManager::normalized(const QtProperty* property, const Record& record,
                                              const QVariant& value) const
{
    const int type = propertyType(property);
    // Converts first, so every bound check below sees the property's value type.
    QVariant result = converted(value, valueType(type));
    if (!result.isValid())
        return result;
    const auto& attributes = record.attributes;
    // Clamps into the range: with minimum 0 and maximum 10, a value of 15 is stored as 10.
    if (type == QVariant::Int)
        return qBound(attributes.value(Minimum).toInt(), result.toInt(), attributes.value(Maximum).toInt());
    if (type == QVariant::Double)
        return qBound(attributes.value(Minimum).toDouble(), result.toDouble(), attributes.value(Maximum).toDouble());
    if (type == enumTypeId()) {
        const int index = result.toInt();
        // An index outside the names is refused, not clamped: with three names, 3 or -1 yields an
        // invalid value and setValue keeps the old one.
        return index >= 0 && index < attributes.value(EnumNames).toStringList().size() ? result : QVariant();
    }
    if (type == flagTypeId()) {
        const int count = attributes.value(FlagNames).toStringList().size();
        // Keeps only the bits that have names: with three names the mask is 7, so 13 becomes 5; 31
        // or more names use INT_MAX, avoiding the shift into the sign bit.
        return result.toInt() & (count >= 31 ? INT_MAX : (1 << count) - 1);
    }
    if (type == QVariant::String) {
        const QRegExp expression = attributes.value(RegExp).toRegExp();
        // A string that does not match the whole non-empty expression is refused; setValue then
        // keeps the old text.
        if (!expression.isEmpty() && expression.isValid() && !expression.exactMatch(result.toString()))
            return QVariant();
    }
    return result;
}

void QtVariantPropertyManager::setValue(QtProperty* property, const QVariant& value)
{
    auto record = _records.find(property);
    if (record == _records.end())
        return;
    const QVariant newValue = normalized(property, *record, value);
    // Unconvertible, refused and equal values end here without signals, which is also what stops
    // the parent and part updates from looping.
    if (!newValue.isValid() || newValue == record->value)
        return;
    record->value = newValue;
    emit propertyChanged(property);
    emit valueChanged(property, newValue);
    // Pushes the new value into each part; each part's setValue then calls back up to this
    // property, which is silent because the value is already equal.
    updateParts(property);
    // If this property is itself a part, rebuilds its parent's value from it: setting Red to 100
    // writes the colour with red 100 into the parent.
    updateFromPart(property);
}

void QtVariantPropertyManager::setAttribute(QtProperty* property, const QString& attribute, const QVariant& value)
{
    auto record = _records.find(property);
    if (record == _records.end())
        return;
    const int type = attributeType(propertyType(property), attribute);
    if (type == QVariant::Invalid)
        return;
    const QVariant newValue = converted(value, type);
    // Unknown names and unconvertible values return through the Invalid type and the invalid
    // QVariant; an equal value emits nothing.
    if (!newValue.isValid() || record->attributes.value(attribute) == newValue)
        return;
    record->attributes.insert(attribute, newValue);
    emit attributeChanged(property, attribute, newValue);
    applyAttributeEffects(property, attribute);
}

void QtVariantPropertyManager::applyAttributeEffects(QtProperty* property, const QString& attribute)
{
    Record& record = _records[property];
    // A copy, because the calls below can change the record before the value is reapplied.
    const QVariant current = record.value;
    if (attribute == Minimum || attribute == Maximum) {
        // The other bound follows, so that minimum <= maximum always holds.
        const QVariant minimum = record.attributes.value(Minimum);
        const QVariant maximum = record.attributes.value(Maximum);
        // Raising minimum above maximum moves maximum to it, and lowering maximum below minimum
        // moves minimum; the nested setAttribute sees equal bounds and stops there.
        if (maximum.toDouble() < minimum.toDouble())
            setAttribute(property, attribute == Minimum ? Maximum : Minimum,
                         attribute == Minimum ? minimum : maximum);
        // Reclamps the value into the new range: with value 8, setting maximum to 5 stores 5.
        setValue(property, current);
        return;
    }
    if (attribute == FlagNames) {
        // The new children enter records of their own, which may move this one: only setValue reads it.
        rebuildFlagChildren(property);
        setValue(property, current);
    } else if (attribute == EnumNames) {
        const int count = record.attributes.value(EnumNames).toStringList().size();
        // No names gives -1; a current index still inside the names is kept, any other becomes 0.
        const int index = count == 0 ? -1 : (current.toInt() >= 0 && current.toInt() < count ? current.toInt() : 0);
        if (index != current.toInt()) {
            // Written directly because setValue would refuse -1 when there are no names.
            record.value = index;
            emit valueChanged(property, record.value);
        }
    }
    emit propertyChanged(property);
}

void QtVariantPropertyManager::updateParts(QtProperty* property)
{
    const QVariant value = _records.value(property).value;
    // Each part gets either its colour channel or its bit: for flag value 5, parts 0 and 2 become
    // true and part 1 false.
    for (QtProperty* part : _partsOf.value(property)) {
        const int index = _parts.value(part).index;
        if (propertyType(property) == QVariant::Color)
            setValue(part, channel(value.value<QColor>(), index));
        else
            setValue(part, bool(value.toInt() & (1 << index)));
    }
}

void QtVariantPropertyManager::updateFromPart(QtProperty* part)
{
    // A property that is not a part has no parent to update.
    if (!_parts.contains(part))
        return;
    const Part entry = _parts.value(part);
    const QVariant parentValue = _records.value(entry.parent).value;
    const QVariant partValue = _records.value(part).value;
    if (propertyType(entry.parent) == QVariant::Color) {
        const QColor color = parentValue.value<QColor>();
        int channels[4] = {color.red(), color.green(), color.blue(), color.alpha()};
        channels[entry.index] = partValue.toInt();
        // Only the part's own channel changes; the other three are taken from the parent's current
        // colour.
        setValue(entry.parent, QColor(channels[0], channels[1], channels[2], channels[3]));
        return;
    }
    const int bit = 1 << entry.index;
    // Sets or clears the part's bit in the parent's mask, keeping the other bits.
    setValue(entry.parent, partValue.toBool() ? parentValue.toInt() | bit : parentValue.toInt() & ~bit);
}

void QtVariantPropertyManager::rebuildFlagChildren(QtProperty* property)
{
    const QList<QtProperty*> old = _partsOf.value(property);
    for (QtProperty* part : old)
        delete part;
    const QStringList names = _records.value(property).attributes.value(FlagNames).toStringList();
    const int value = _records.value(property).value.toInt();
    // At most 31 children, matching the bits the mask in normalized keeps.
    for (int index = 0; index < names.size() && index < 31; ++index) {
        QtProperty* part = addPart(property, QVariant::Bool, names.at(index), index);
        // Each child starts from its bit in the current mask, written without signals.
        _records[part].value = bool(value & (1 << index));
    }
}

QtProperty* QtVariantPropertyManager::addPart(QtProperty* parent, int type, const QString& name, int index)
{
    // Created through addProperty so the child gets its type and default record like any other
    // property.
    QtProperty* part = addProperty(type, name);
    _parts.insert(part, Part{parent, index});
    _partsOf[parent].append(part);
    parent->addSubProperty(part);
    return part;
}

QString QtVariantPropertyManager::valueText(const QtProperty* property) const
{
    const int type = propertyType(property);
    const Record record = _records.value(property);
    const QVariant& value = record.value;
    if (type == enumTypeId())
        return record.attributes.value(EnumNames).toStringList().value(value.toInt());
    if (type == flagTypeId()) {
        const QStringList names = record.attributes.value(FlagNames).toStringList();
        QStringList set;
        for (int index = 0; index < names.size() && index < 31; ++index)
            if (value.toInt() & (1 << index))
                set.append(names.at(index));
        // Set bits joined by '|': names A, B, C with value 5 give "A|C".
        return set.join(QLatin1Char('|'));
    }
    switch (type) {
    case QVariant::Bool:
        // With textVisible off a boolean shows no text.
        if (!record.attributes.value(TextVisible).toBool())
            return QString();
        return value.toBool() ? tr("True") : tr("False");
    case QVariant::Int:
    case QVariant::Double:
        return value.toString();
    case QVariant::String:
        switch (record.attributes.value(EchoMode).toInt()) {
        case QLineEdit::Normal:
            return value.toString();
        case QLineEdit::NoEcho:
            return QString();
        default:
            // Password and any other echo mode show the mask.
            return maskedText(value.toString());
        }
    case QVariant::Color:
        return QtPropertyBrowserUtils::colorValueText(value.value<QColor>());
    default:
        return QString();
    }
}

QIcon QtVariantPropertyManager::valueIcon(const QtProperty* property) const
{
    const QVariant value = _records.value(property).value;
    switch (propertyType(property)) {
    case QVariant::Bool:
        return QtPropertyBrowserUtils::checkBoxIcon(value.toBool());
    case QVariant::Color:
        return QIcon(QtPropertyBrowserUtils::brushValuePixmap(QBrush(value.value<QColor>())));
    default:
        return QIcon();
    }
}

QtProperty* QtVariantPropertyManager::createProperty()
{
    QtProperty* property = QtAbstractPropertyManager::createProperty();
    _types.insert(property, _creatingType);
    return property;
}

void QtVariantPropertyManager::initializeProperty(QtProperty* property)
{
    const int type = propertyType(property);
    // A type without a value type, Invalid as 0, gets no record.
    if (!valueType(type))
        return;
    Record record;
    if (type == enumTypeId()) {
        record.value = -1;
        record.attributes.insert(EnumNames, QStringList());
    } else if (type == flagTypeId()) {
        record.value = 0;
        record.attributes.insert(FlagNames, QStringList());
    } else {
        switch (type) {
        case QVariant::Bool:
            record.value = false;
            record.attributes.insert(TextVisible, true);
            break;
        case QVariant::Int:
            record.value = 0;
            record.attributes.insert(Minimum, INT_MIN);
            record.attributes.insert(Maximum, INT_MAX);
            record.attributes.insert(SingleStep, 1);
            break;
        case QVariant::Double:
            record.value = 0.0;
            record.attributes.insert(Minimum, -DBL_MAX);
            record.attributes.insert(Maximum, DBL_MAX);
            record.attributes.insert(SingleStep, 1.0);
            break;
        case QVariant::String:
            record.value = QString();
            record.attributes.insert(RegExp, QRegExp());
            record.attributes.insert(EchoMode, int(QLineEdit::Normal));
            record.attributes.insert(ReadOnly, false);
            break;
        case QVariant::Color:
            record.value = QColor(Qt::black);
            break;
        }
    }
    // The record must exist before the channels are added, since setAttribute and setValue ignore
    // a property without one.
    _records.insert(property, record);
    if (type != QVariant::Color)
        return;
    for (int index = 0; index < 4; ++index) {
        QtProperty* part = addPart(property, QVariant::Int, tr(ColorChannels[index]), index);
        // Bounds each channel to 0 to 255; the channel's value is still 0, so the clamp changes
        // nothing.
        setAttribute(part, Minimum, 0);
        setAttribute(part, Maximum, 255);
        // Each channel starts from the colour's component, written directly without signals.
        _records[part].value = channel(record.value.value<QColor>(), index);
    }
}

void QtVariantPropertyManager::uninitializeProperty(QtProperty* property)
{
    // Removes and deletes this property's own parts first.
    for (QtProperty* part : _partsOf.take(property)) {
        _parts.remove(part);
        delete part;
    }
    // If the property is itself a part, it is unlinked from its parent's list so the parent no
    // longer updates it.
    const auto part = _parts.find(property);
    if (part != _parts.end()) {
        const auto siblings = _partsOf.find(part->parent);
        if (siblings != _partsOf.end())
            siblings->removeAll(property);
        _parts.erase(part);
    }
    _records.remove(property);
    _types.remove(property);
}
