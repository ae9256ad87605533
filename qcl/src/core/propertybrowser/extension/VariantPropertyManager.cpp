/*
 * Keeps values and attributes for five property kinds beyond those of QtVariantPropertyManager,
 * one QMap of records per kind keyed by property, and hands every other property to the base
 * class. A property gets its record in initializeProperty when it is created with one of these
 * type ids, and loses it in uninitializeProperty. Getters and setters find the kind by which map
 * holds the property. Setters store only a changed value, then emit propertyChanged and
 * valueChanged, or attributeChanged for an attribute; attributes that alter the shown text also
 * emit propertyChanged. valueText formats each kind, unless the property is in the hidden set.
 */
#include "core/propertybrowser/extension/VariantPropertyManager.h"

#include "core/propertybrowser/QtProperty.h"
#include "knx/AddressText.h"
#include "utility/LoggerFormatter.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace qcl {

namespace {

// Attribute names shared by attributes(), attributeValue() and the setters; "mode" is answered and
// stored for unsigned properties but is not listed by attributes().
const QString MinNumberOfOctets = QStringLiteral("minNumberOfOctets");
const QString MaxNumberOfOctets = QStringLiteral("maxNumberOfOctets");
const QString AddressType = QStringLiteral("addressType");
const QString AddressMode = QStringLiteral("addressMode");
const QString ReadOnly = QStringLiteral("readOnly");
const QString Minimum = QStringLiteral("minimum");
const QString Maximum = QStringLiteral("maximum");
const QString SingleStep = QStringLiteral("singleStep");
const QString AllowedModes = QStringLiteral("allowedModes");
const QString Mode = QStringLiteral("mode");
const QString HiddenText = QStringLiteral("********");

// Values of the unsigned "mode" attribute; valueText prints hexadecimal only for 2, so any other
// stored mode, 0 included, prints decimal.
const int HexMode = 2;
const int DecMode = 1;

Poco::Logger& logger()
{
    // Looked up on the first call and kept for every later one.
    static Poco::Logger& instance = Poco::Logger::get("qcl.VariantPropertyManager");
    return instance;
}

bool isUInt(const QVariant& value)
{
    // A value passes when it is stored as UInt or QVariant reports it convertible to uint; callers
    // then read it with toUInt().
    return value.userType() == QMetaType::UInt || value.canConvert<uint>();
}

bool isText(const QVariant& value)
{
    // The same test as isUInt, for values then read with toString().
    return value.userType() == QMetaType::QString || value.canConvert<QString>();
}

} // namespace

VariantPropertyManager::VariantPropertyManager(QObject* parent) : QtVariantPropertyManager(parent)
{
}

VariantPropertyManager::~VariantPropertyManager()
{
    // Clearing here, while this class's maps still exist, lets the uninitializeProperty override
    // run for each property; from the base destructor only the base version would be reached.
    clear();
}

int VariantPropertyManager::knxAddressTypeId()
{
    // Looked up once; later calls return the cached id.
    static const int id = qMetaTypeId<KnxAddressPropertyType>();
    return id;
}

int VariantPropertyManager::serialPortTypeId()
{
    static const int id = qMetaTypeId<SerialPortPropertyType>();
    return id;
}

int VariantPropertyManager::keyringProjectTypeId()
{
    static const int id = qMetaTypeId<KnxKeyringProjectPropertyType>();
    return id;
}

void VariantPropertyManager::setValueHidden(QtProperty* property, bool hidden)
{
    // The parts of a value (colour channels, flag bits) tell it as well as the value does.
    for (QtProperty* part : property->subProperties())
        setValueHidden(part, hidden);
    // The children are updated before this check, so a call on a parent already in the requested
    // state still brings each child in line.
    if (hidden == _hidden.contains(property))
        return;
    if (hidden)
        _hidden.insert(property);
    else
        _hidden.remove(property);
    // No value changes, so only propertyChanged is emitted; views then ask valueText and valueIcon
    // again.
    emit propertyChanged(property);
}

QVariant VariantPropertyManager::value(const QtProperty* property) const
{
    // initializeProperty puts a property into at most one record map, so the order of these
    // lookups does not change the result.
    if (_uints.contains(property))
        return _uints[property].value;
    if (_byteVectors.contains(property))
        return QVariant::fromValue(_byteVectors[property].value);
    // The address is handed out as int.
    if (_addresses.contains(property))
        return int(_addresses[property].value);
    if (_serialPorts.contains(property))
        return _serialPorts[property].value;
    if (_keyringProjects.contains(property))
        return _keyringProjects[property].value;
    return QtVariantPropertyManager::value(property);
}

int VariantPropertyManager::valueType(int propertyType) const
{
    // UInt and byte vector properties hold values of their own type; addresses hold UShort and
    // both text kinds QString.
    if (propertyType == QMetaType::UInt || propertyType == byteVectorMetaTypeId())
        return propertyType;
    if (propertyType == knxAddressTypeId())
        return QMetaType::UShort;
    if (propertyType == serialPortTypeId() || propertyType == keyringProjectTypeId())
        return QMetaType::QString;
    return QtVariantPropertyManager::valueType(propertyType);
}

bool VariantPropertyManager::isPropertyTypeSupported(int propertyType) const
{
    return propertyType == QMetaType::UInt || propertyType == byteVectorMetaTypeId() ||
           propertyType == knxAddressTypeId() || propertyType == serialPortTypeId() ||
           propertyType == keyringProjectTypeId() || QtVariantPropertyManager::isPropertyTypeSupported(propertyType);
}

QStringList VariantPropertyManager::attributes(int propertyType) const
{
    if (propertyType == byteVectorMetaTypeId())
        return {MinNumberOfOctets, MaxNumberOfOctets};
    if (propertyType == knxAddressTypeId())
        return {AddressType, AddressMode, ReadOnly};
    if (propertyType == serialPortTypeId() || propertyType == keyringProjectTypeId())
        return {ReadOnly};
    if (propertyType == QMetaType::UInt)
        return {Minimum, Maximum, SingleStep, AllowedModes, ReadOnly};
    return QtVariantPropertyManager::attributes(propertyType);
}

int VariantPropertyManager::attributeType(int propertyType, const QString& attribute) const
{
    const bool ownType = propertyType == QMetaType::UInt || propertyType == byteVectorMetaTypeId() ||
                         propertyType == knxAddressTypeId() || propertyType == serialPortTypeId() ||
                         propertyType == keyringProjectTypeId();
    if (!ownType)
        return QtVariantPropertyManager::attributeType(propertyType, attribute);
    // For this class's kinds an attribute outside attributes() yields UnknownType, "mode" on UInt
    // included; readOnly is Bool and every other listed attribute UInt.
    if (!attributes(propertyType).contains(attribute))
        return QMetaType::UnknownType;
    return attribute == ReadOnly ? QMetaType::Bool : QMetaType::UInt;
}

QVariant VariantPropertyManager::attributeValue(const QtProperty* property, const QString& attribute) const
{
    // An attribute not kept for the property's kind gives an invalid QVariant instead of reaching
    // the base class.
    if (_byteVectors.contains(property)) {
        const ByteVectorRecord& record = _byteVectors[property];
        if (attribute == MinNumberOfOctets)
            return record.minNumberOfOctets;
        if (attribute == MaxNumberOfOctets)
            return record.maxNumberOfOctets;
        return QVariant();
    }
    if (_addresses.contains(property)) {
        const KnxAddressRecord& record = _addresses[property];
        if (attribute == AddressType)
            return record.addressType;
        if (attribute == AddressMode)
            return record.addressMode;
        if (attribute == ReadOnly)
            return record.readOnly;
        return QVariant();
    }
    if (_serialPorts.contains(property) || _keyringProjects.contains(property)) {
        if (attribute == ReadOnly)
            return _serialPorts.contains(property) ? _serialPorts[property].readOnly
                                                   : _keyringProjects[property].readOnly;
        return QVariant();
    }
    if (_uints.contains(property)) {
        const UIntRecord& record = _uints[property];
        if (attribute == Minimum)
            return record.minimum;
        if (attribute == Maximum)
            return record.maximum;
        // singleStep and allowedModes are stored unsigned but handed out as int.
        if (attribute == SingleStep)
            return int(record.singleStep);
        if (attribute == AllowedModes)
            return int(record.allowedModes);
        if (attribute == ReadOnly)
            return record.readOnly;
        if (attribute == Mode)
            return record.mode;
        return QVariant();
    }
    return QtVariantPropertyManager::attributeValue(property, attribute);
}

void VariantPropertyManager::setValue(QtProperty* property, const QVariant& value)
{
    if (_uints.contains(property)) {
        // A refused value leaves the stored one untouched and emits nothing.
        if (!isUInt(value)) {
            poco_warning(logger(), "Could not set value for uint property");
            return;
        }
        unsigned int& stored = _uints[property].value;
        // An equal value returns before reportValue, so setting the current value emits nothing.
        if (stored == value.toUInt())
            return;
        stored = value.toUInt();
    } else if (_byteVectors.contains(property)) {
        const int byteVectorType = byteVectorMetaTypeId();
        if (value.userType() != byteVectorType && !value.canConvert(byteVectorType)) {
            poco_warning(logger(), "Could not set value for ByteArray property");
            return;
        }
        const auto bytes = value.value<std::vector<unsigned char>>();
        std::vector<unsigned char>& stored = _byteVectors[property].value;
        if (stored == bytes)
            return;
        stored = bytes;
    } else if (_addresses.contains(property)) {
        if (!isUInt(value)) {
            poco_warning(logger(), "Could not set value for KnxAddress property");
            return;
        }
        // Only the low 16 bits are an address; a value that stores as the current one is no change.
        const auto address = static_cast<unsigned short>(value.toUInt() & 0xFFFFU);
        // Example: 0x12345 masks to 0x2345; when 0x2345 is already stored nothing is emitted.
        unsigned short& stored = _addresses[property].value;
        if (stored == address)
            return;
        stored = address;
    } else if (_serialPorts.contains(property) || _keyringProjects.contains(property)) {
        const bool serialPort = _serialPorts.contains(property);
        if (!isText(value)) {
            poco_warning(logger(), serialPort ? "Could not set value for SerialPort property"
                                              : "Could not set value for KeyringProject property");
            return;
        }
        // Both text kinds use TextRecord, so one reference selects the record from whichever map
        // holds the property.
        QString& stored = serialPort ? _serialPorts[property].value : _keyringProjects[property].value;
        if (stored == value.toString())
            return;
        stored = value.toString();
    } else {
        // The base manager stores and reports its own kinds, hence the return past reportValue.
        QtVariantPropertyManager::setValue(property, value);
        return;
    }
    reportValue(property);
}

void VariantPropertyManager::reportValue(QtProperty* property)
{
    // propertyChanged comes first, then valueChanged with the value read back through value(), so
    // an address arrives as int.
    emit propertyChanged(property);
    emit valueChanged(property, value(property));
}

template <typename T>
bool VariantPropertyManager::storeAttribute(QtProperty* property, T& field, T value, const QString& attribute)
{
    // Emits only on a real change; the reported value is read back through attributeValue, so
    // singleStep, for instance, is sent as int.
    if (field == value)
        return false;
    field = value;
    emit attributeChanged(property, attribute, attributeValue(property, attribute));
    return true;
}

void VariantPropertyManager::setAttribute(QtProperty* property, const QString& attribute, const QVariant& value)
{
    if (_byteVectors.contains(property))
        setOctetAttribute(property, _byteVectors[property], attribute, value);
    else if (_addresses.contains(property))
        setAddressAttribute(property, _addresses[property], attribute, value);
    else if (_serialPorts.contains(property) || _keyringProjects.contains(property)) {
        // Only readOnly is kept for serial ports and keyring projects; any other attribute is
        // dropped without a warning.
        if (attribute == ReadOnly)
            storeAttribute(property,
                           _serialPorts.contains(property) ? _serialPorts[property].readOnly
                                                           : _keyringProjects[property].readOnly,
                           value.toBool(), attribute);
    } else if (_uints.contains(property))
        setUIntAttribute(property, _uints[property], attribute, value);
    else
        QtVariantPropertyManager::setAttribute(property, attribute, value);
}

void VariantPropertyManager::setOctetAttribute(QtProperty* property, ByteVectorRecord& record,
                                               const QString& attribute, const QVariant& value)
{
    // Other attribute names are ignored without a warning; only a non-numeric value is logged.
    if (attribute != MinNumberOfOctets && attribute != MaxNumberOfOctets)
        return;
    if (!isUInt(value)) {
        poco_warning(logger(), "Could not set attribute");
        return;
    }
    storeAttribute(property, attribute == MinNumberOfOctets ? record.minNumberOfOctets : record.maxNumberOfOctets,
                   value.toUInt(), attribute);
}

void VariantPropertyManager::setAddressAttribute(QtProperty* property, KnxAddressRecord& record,
                                                 const QString& attribute, const QVariant& value)
{
    // readOnly takes any value through toBool() and is never refused.
    if (attribute == ReadOnly) {
        storeAttribute(property, record.readOnly, value.toBool(), attribute);
        return;
    }
    if (attribute != AddressType && attribute != AddressMode)
        return;
    if (!isUInt(value)) {
        poco_warning(logger(), "wrong value type for UInt attributes");
        return;
    }
    // Example: an addressType of 1 makes valueText use the group address form, 0 the individual
    // form.
    const int number = static_cast<int>(value.toUInt());
    // The address type decides the value text.
    if (attribute == AddressType && storeAttribute(property, record.addressType, number, attribute))
        emit propertyChanged(property);
    else if (attribute == AddressMode)
        storeAttribute(property, record.addressMode, number, attribute);
}

void VariantPropertyManager::setUIntAttribute(QtProperty* property, UIntRecord& record, const QString& attribute,
                                              const QVariant& value)
{
    if (attribute == ReadOnly) {
        storeAttribute(property, record.readOnly, value.toBool(), attribute);
    } else if (attribute == SingleStep) {
        // singleStep is read with toInt() and converted to unsigned, with no type check.
        storeAttribute(property, record.singleStep, static_cast<unsigned int>(value.toInt()), attribute);
    } else if (attribute == Mode) {
        int mode = 0;
        // A text selects by name: exactly "hex" gives 2 and any other text 1; a number is stored
        // as given.
        if (value.userType() == QMetaType::QString)
            mode = value.toString() == QLatin1String("hex") ? HexMode : DecMode;
        else if (isUInt(value))
            mode = static_cast<int>(value.toUInt());
        else {
            poco_warning(logger(), "wrong value type for UInt attributes");
            return;
        }
        // The mode decides how valueText prints the value, so a change also emits propertyChanged.
        if (storeAttribute(property, record.mode, mode, attribute))
            emit propertyChanged(property);
    } else if (attribute == Minimum || attribute == Maximum || attribute == AllowedModes) {
        if (!isUInt(value)) {
            poco_warning(logger(), "wrong value type for UInt attributes");
            return;
        }
        // allowedModes keeps the number converted to unsigned short, its low 16 bits.
        if (attribute == AllowedModes)
            storeAttribute(property, record.allowedModes, static_cast<unsigned short>(value.toUInt()), attribute);
        else
            storeAttribute(property, attribute == Minimum ? record.minimum : record.maximum, value.toUInt(), attribute);
    }
}

QString VariantPropertyManager::valueText(const QtProperty* property) const
{
    // Checked before every kind, the base kinds included, so a hidden property never shows its
    // value text.
    if (_hidden.contains(property))
        return HiddenText;
    if (_uints.contains(property)) {
        const UIntRecord& record = _uints[property];
        // Example: a value of 255 shows "0xFF" in mode 2 and "255" in any other mode.
        return QString::fromStdString(record.mode == HexMode ? fmt::format("0x{:X}", record.value)
                                                             : fmt::format("{}", record.value));
    }
    if (_addresses.contains(property)) {
        const KnxAddressRecord& record = _addresses[property];
        // A nonzero addressType picks the group form; the raw value follows as four hex digits, so
        // 4353 ends in "= 0x1101".
        const std::string address = record.addressType != 0 ? vormek::knx::formatGroupAddress(record.value)
                                                            : vormek::knx::formatIndividualAddressPlain(record.value);
        return QString::fromStdString(fmt::format("{} = 0x{:04X}", address, record.value));
    }
    if (_serialPorts.contains(property))
        return _serialPorts[property].value;
    if (_keyringProjects.contains(property))
        return _keyringProjects[property].value;
    // Byte vectors are shown through bytesToHexString.
    if (_byteVectors.contains(property))
        return QString::fromStdString(vormek::utility::bytesToHexString(_byteVectors[property].value));
    return QtVariantPropertyManager::valueText(property);
}

QIcon VariantPropertyManager::valueIcon(const QtProperty* property) const
{
    // A hidden property gets an empty icon, so no icon drawn from its value is shown.
    return _hidden.contains(property) ? QIcon() : QtVariantPropertyManager::valueIcon(property);
}

void VariantPropertyManager::initializeProperty(QtProperty* property)
{
    const int type = propertyType(property);
    // A property of one of this class's kinds starts from its record's defaults, such as an
    // unsigned maximum of 4294967295 and decimal mode.
    if (type == byteVectorMetaTypeId())
        _byteVectors.insert(property, ByteVectorRecord());
    else if (type == QMetaType::UInt)
        _uints.insert(property, UIntRecord());
    else if (type == knxAddressTypeId())
        _addresses.insert(property, KnxAddressRecord());
    else if (type == serialPortTypeId())
        _serialPorts.insert(property, TextRecord());
    else if (type == keyringProjectTypeId())
        _keyringProjects.insert(property, TextRecord());
    // The base initialisation runs for every kind; for colours it builds the channel children that
    // the loop below thins out.
    QtVariantPropertyManager::initializeProperty(property);
    if (type != QMetaType::QColor)
        return;
    // Colours are edited as red, green and blue only.
    for (QtProperty* channel : property->subProperties())
        if (channel->propertyName() == QLatin1String("Alpha"))
            delete channel;
}

void VariantPropertyManager::uninitializeProperty(QtProperty* property)
{
    // A property sits in at most one map; removing it from the others does nothing.
    _byteVectors.remove(property);
    _uints.remove(property);
    _addresses.remove(property);
    _serialPorts.remove(property);
    _keyringProjects.remove(property);
    // The hidden mark goes too, so a property created later at the same address does not start
    // hidden.
    _hidden.remove(property);
    QtVariantPropertyManager::uninitializeProperty(property);
}

} // namespace qcl
