/*
 * Turns chosen entries of a property collection copy into rows of a tree property browser and
 * reports edits back by key. setPropertyCollection empties the browser, both id maps and the
 * manager, then calls createProperty for each visible key. createProperty picks a property type
 * (propertyTypeOf, then choosePropertyType), sets ranges, read-only state, mode, tool tip, value
 * and secrecy, and records the property in _idOfProperty and _propertyOfId. Edits arrive through
 * the manager's valueChanged and the factory's valueRefused, are mapped to the full key and are
 * emitted only while _notify is true. updateValues, setPropertyCollection and setValue each hold a
 * NotificationPause, so their own changes are not reported as user edits.
 */
#include "core/propertybrowser/extension/PropertyCollectionWidget.h"

#include "core/NameCase.h"
#include "core/VariantConversion.h"
#include "core/propertybrowser/QtProperty.h"
#include "core/propertybrowser/QtTreePropertyBrowser.h"
#include "core/propertybrowser/extension/PropertyTypeTable.h"
#include "core/propertybrowser/extension/VariantEditorFactory.h"
#include "core/propertybrowser/extension/VariantPropertyManager.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <QLineEdit>
#include <QVBoxLayout>

namespace qcl {

namespace {

using namespace vormek::utility;

// The one full key whose enumeration items also match by the last two characters of their name, as
// well as by value; see enumIndexOf.
const char* const YearKey = "date__year";

// Fetched on first use and kept by reference; Poco::Logger::get returns the logger registered
// under this name.
Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.PropertyCollectionWidget");
    return instance;
}

// Sets the flag false for the lifetime of the guard, true again at its end, also on an exception.
class NotificationPause
{
public:
    // The guard holds the flag by reference, so the flag must outlive it; copying is deleted so
    // that only one destructor restores the flag.
    explicit NotificationPause(std::atomic<bool>& flag) : _flag(flag) { _flag.exchange(false); }
    ~NotificationPause() { _flag.exchange(true); }
    NotificationPause(const NotificationPause&) = delete;
    NotificationPause& operator=(const NotificationPause&) = delete;

private:
    std::atomic<bool>& _flag;
};

// The property types that take "min", "max", "bit_size" and "step" from the collection in
// applyRanges.
bool isRangedType(int propertyType)
{
    return propertyType == QMetaType::Int || propertyType == QMetaType::UInt || propertyType == QMetaType::Double;
}

// The attribute as the property type takes it: float for doubles, unsigned 32-bit otherwise.
QVariant rangeValue(const PropertyCollection& collection, const std::string& key, const char* name,
                    int propertyType)
{
    // An absent attribute yields an empty Var, so callers check hasPropertyAttribute first.
    // Example: a "max" of 100 becomes float 100 on a Double row and unsigned 100 on an Int row.
    const Poco::Dynamic::Var value = getPropertyAttribute(collection, key, name, Poco::Dynamic::Var());
    if (propertyType == QMetaType::Double)
        return value.convert<float>();
    return value.convert<unsigned int>();
}

} // namespace

// The manager, factory and browser are created here and wired once. setFactoryForManager gives the
// browser this factory's editors for the manager's properties, and the two connects route edits
// and refusals to this widget. A true groupBoxForm throws before anything is allocated.
PropertyCollectionWidget::PropertyCollectionWidget(bool groupBoxForm, QWidget* parent)
    : QWidget(parent), _browser(nullptr), _manager(nullptr), _factory(nullptr)
{
    if (groupBoxForm)
        throw Poco::Exception("The group-box form of the property browser is not available");
    _manager = new VariantPropertyManager;
    _factory = new VariantEditorFactory;
    _browser = new QtTreePropertyBrowser(this);
    _browser->setFactoryForManager<QtVariantPropertyManager>(_manager, _factory);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, -1);
    layout->addWidget(_browser);
    connect(_manager, &VariantPropertyManager::valueChanged, this, &PropertyCollectionWidget::onValueChanged);
    connect(_factory, &VariantEditorFactory::valueRefused, this, &PropertyCollectionWidget::onValueRefused);
}

PropertyCollectionWidget::~PropertyCollectionWidget()
{
    // The factory is detached from the manager while both still exist, and then manager, factory
    // and browser are deleted in that order. The browser is a child of this widget, but deleting
    // it here removes it from the child list, so Qt does not delete it again.
    _browser->unsetFactoryForManager(_manager);
    delete _manager;
    delete _factory;
    delete _browser;
}

void PropertyCollectionWidget::updateValues(const PropertyCollection& collection)
{
    // Only the copy changes. Existing rows keep their shown values until setPropertyCollection
    // rebuilds them, and nothing is reported.
    NotificationPause pause(_notify);
    _collection = collection;
}

void PropertyCollectionWidget::setPropertyCollection(const std::vector<std::string>& keys, const std::string& prefix,
                                                     const std::string& labelStrip)
{
    // Each row starts with only its key. For types other than enumeration and flags, applyValue
    // later passes every row entry, key and label included, to setAttribute.
    std::vector<Row> rows;
    rows.reserve(keys.size());
    for (const std::string& key : keys)
        rows.push_back({{"key", QString::fromStdString(key)}});

    // An edit still open in an editor that reports only on closing is reported before it goes.
    _browser->setCurrentItem(nullptr);
    // Nothing the rebuild does from here on is reported; reports resume when the method returns or
    // throws.
    NotificationPause pause(_notify);
    _browser->clear();
    // The id maps are emptied along with the browser and manager, so property() and the slots find
    // nothing from the previous build.
    _idOfProperty.clear();
    _propertyOfId.clear();
    _manager->clear();
    for (Row& row : rows) {
        const std::string key = row.at("key").toString().toStdString();
        const std::string fullKey = prefix + key;
        // Visibility is read from the collection copy under the prefixed key; a hidden key gets no
        // row and no id.
        if (!vormek::utility::isVisible(_collection, fullKey))
            continue;
        try {
            // Always true for the rows built above; the label comes from the description or the
            // key.
            if (!row.count("label"))
                row["label"] = labelOf(key, labelStrip);
            // A Poco::Exception for one key, such as an unsupported property type, is logged as a
            // warning and skips only that key. Any other exception type leaves the method, and the
            // pause still ends.
            if (QtProperty* property = createProperty(row, prefix))
                _browser->addProperty(property);
        } catch (const Poco::Exception& exception) {
            poco_warning(logger(), exception.displayText());
        }
    }
}

// Looks up the description under the bare key, not the prefixed one. Otherwise it drops everything
// up to and including the first occurrence of labelStrip: key "dev_port_speed" with labelStrip
// "port_" leaves "speed", which snakeCaseToPascalCase then converts. An empty labelStrip, or one
// that is not found, keeps the whole key.
QString PropertyCollectionWidget::labelOf(const std::string& key, const std::string& labelStrip) const
{
    const std::string description = getDescription(_collection, key);
    if (!description.empty())
        return QString::fromStdString(description);
    std::string name = key;
    const std::size_t strip = labelStrip.empty() ? std::string::npos : name.find(labelStrip);
    if (strip != std::string::npos)
        name.erase(0, strip + labelStrip.size());
    return QString::fromStdString(snakeCaseToPascalCase(name));
}

// The checks run in a fixed order, so an entry with both an enumeration and flags becomes an
// enumeration. Special enum names other than the two listed, and entries with none, fall back to
// the Qt type of the converted value.
int PropertyCollectionWidget::propertyTypeOf(const std::string& fullKey, const QVariant& value) const
{
    if (hasEnum(_collection, fullKey))
        return QtVariantPropertyManager::enumTypeId();
    if (hasFlags(_collection, fullKey))
        return QtVariantPropertyManager::flagTypeId();
    if (isKnxAddress(_collection, fullKey))
        return VariantPropertyManager::knxAddressTypeId();
    const std::string special = getSpecialEnum(_collection, fullKey);
    if (special == "SerialPort")
        return VariantPropertyManager::serialPortTypeId();
    if (special == "KnxKeyringProject")
        return VariantPropertyManager::keyringProjectTypeId();
    return value.userType();
}

// The value is read with the prefixed key and converted to a QVariant before the type is chosen.
// When the manager rejects the type, this throws Poco::Exception and the property is not recorded
// in the maps.
QtProperty* PropertyCollectionWidget::createProperty(const Row& row, const std::string& prefix)
{
    const std::string fullKey = prefix + row.at("key").toString().toStdString();
    const QVariant value = toQVariant(_collection.getProperty(fullKey));
    const QString label = row.at("label").toString();

    // The table's own range is set first so that "min", "max" and "bit_size" in applyRanges can
    // override it. Example: a Short value becomes an Int property limited to -32768..32767 unless
    // the entry has its own "max".
    const PropertyTypeChoice choice = choosePropertyType(propertyTypeOf(fullKey, value));
    QtProperty* property = _manager->addProperty(choice.propertyType, label);
    if (!property)
        throw Poco::Exception(fmt::format("Property type not supported prop={}, type={}", label.toStdString(),
                                          choice.propertyType));
    const int type = choice.propertyType;
    if (choice.minimum.isValid()) {
        _manager->setAttribute(property, "minimum", choice.minimum);
        _manager->setAttribute(property, "maximum", choice.maximum);
    }
    // Both the attribute, which the factory's editors read, and the disabled state are set;
    // setPropertyReadOnly changes both together.
    if (isReadOnly(_collection, fullKey)) {
        _manager->setAttribute(property, "readOnly", true);
        property->setEnabled(false);
    }
    const std::string displayMode = getPreferredDisplayMode(_collection, fullKey);
    if (!displayMode.empty())
        _manager->setAttribute(property, "mode", QString::fromStdString(displayMode));
    const std::string toolTip = getAdditionalDescription(_collection, fullKey);
    if (!toolTip.empty())
        property->setToolTip(QString::fromStdString(toolTip));
    applyRanges(property, type, fullKey);
    // Bool rows show only the check box, without its text.
    if (type == QMetaType::Bool)
        _manager->setAttribute(property, "textVisible", false);
    applyValue(property, type, row, fullKey, value);
    // After the value, so that children made for it (flags) are hidden too; nothing has shown it yet.
    if (isSecret(_collection, fullKey)) {
        if (type == QMetaType::QString)
            _manager->setAttribute(property, "echoMode", int(QLineEdit::Password));
        else
            _manager->setValueHidden(property, true);
    }

    // Both maps use the prefixed key, which is the id that propertyChanged emits and that value,
    // setValue and property take. QMap::insert replaces, so a duplicate key keeps only the later
    // property.
    const QString id = QString::fromStdString(fullKey);
    _idOfProperty.insert(property, id);
    _propertyOfId.insert(id, property);
    return property;
}

// For Int, UInt and Double rows the limits come from "min" and "max", with "bit_size" used for the
// maximum only when "max" is absent. For byte vectors the octet limits default to the current
// length. "step" applies to the numeric types.
void PropertyCollectionWidget::applyRanges(QtProperty* property, int propertyType, const std::string& fullKey)
{
    if (isRangedType(propertyType)) {
        if (hasPropertyAttribute(_collection, fullKey, "min"))
            _manager->setAttribute(property, "minimum", rangeValue(_collection, fullKey, "min", propertyType));
        if (hasPropertyAttribute(_collection, fullKey, "max")) {
            _manager->setAttribute(property, "maximum", rangeValue(_collection, fullKey, "max", propertyType));
        } else if (hasPropertyAttribute(_collection, fullKey, "bit_size")) {
            const auto bits =
                getPropertyAttribute(_collection, fullKey, "bit_size", Poco::Dynamic::Var()).convert<unsigned int>();
            // The largest unsigned value that fits in the given number of bits. bit_size 8 shifts
            // by 24 and gives 255; bit_size 32 shifts by 0 and gives 4294967295.
            _manager->setAttribute(property, "maximum", 4294967295U >> ((32U - bits) % 32U));
        }
    } else if (propertyType == byteVectorMetaTypeId()) {
        // The current byte count bounds both limits unless "min" or "max" is set. Example: a
        // 6-byte value with "min" 1 and no "max" allows 1 to 6 octets.
        const auto length = static_cast<unsigned int>(
            _collection.getProperty(fullKey).extract<std::vector<unsigned char>>().size());
        const auto octets = [this, &fullKey, length](const char* name) {
            return hasPropertyAttribute(_collection, fullKey, name)
                       ? getPropertyAttribute(_collection, fullKey, name, length).convert<unsigned int>()
                       : length;
        };
        _manager->setAttribute(property, "minNumberOfOctets", octets("min"));
        _manager->setAttribute(property, "maxNumberOfOctets", octets("max"));
    }
    if (isRangedType(propertyType) && hasPropertyAttribute(_collection, fullKey, "step"))
        _manager->setAttribute(property, "singleStep", rangeValue(_collection, fullKey, "step", QMetaType::UInt));
}

// Returns the position of the last matching item, or 0 when no item matches. An item matches when
// its numeric value, as unsigned int, equals the value, or, for YearKey only, when the third and
// fourth characters of a four-character item name equal the value's text.
int PropertyCollectionWidget::enumIndexOf(const std::string& fullKey, const QVariant& value) const
{
    EnumItems items;
    getEnumItems(_collection, fullKey, items);
    int index = 0;
    const QString valueText = value.toString();
    for (std::size_t position = 0; position < items.size(); ++position) {
        const std::string& itemKey = items[position].first;
        const bool sameValue = QVariant(static_cast<unsigned int>(items[position].second)) == value;
        // Year lists name their items by the full year while the value holds only its last two digits.
        const bool sameYear = fullKey == YearKey && itemKey.size() == 4 &&
                              QString::fromStdString(itemKey.substr(2, 2)) == valueText;
        if (sameValue || sameYear)
            index = static_cast<int>(position);
    }
    return index;
}

void PropertyCollectionWidget::applyValue(QtProperty* property, int propertyType, const Row& row,
                                          const std::string& fullKey, const QVariant& value)
{
    // Enumeration rows store the item index, not the item value; value() maps the index back
    // through getEnumValue.
    if (propertyType == QtVariantPropertyManager::enumTypeId()) {
        EnumItems items;
        getEnumItems(_collection, fullKey, items);
        QStringList names;
        for (const auto& item : items)
            names.append(QString::fromStdString(item.first));
        const int index = enumIndexOf(fullKey, value);
        _manager->setAttribute(property, "enumNames", names);
        _manager->setValue(property, static_cast<unsigned int>(index));
        return;
    }
    // Flag rows get their flag names and then the raw value; no other row entries are applied.
    if (propertyType == QtVariantPropertyManager::flagTypeId()) {
        std::vector<std::string> flags;
        getFlags(_collection, fullKey, flags);
        QStringList names;
        for (const std::string& flag : flags)
            names.append(QString::fromStdString(flag));
        _manager->setAttribute(property, "flagNames", names);
        _manager->setValue(property, value);
        return;
    }
    // Each row entry, including "key" and "label", is passed as an attribute.
    // QtVariantPropertyManager ignores names that the property type does not have.
    for (const auto& [name, entry] : row)
        _manager->setAttribute(property, QString::fromStdString(name), entry);
    _manager->setValue(property, value);
}

QtProperty* PropertyCollectionWidget::property(const std::string& id) const
{
    // Null for an unknown id, which includes any key the last rebuild skipped.
    return _propertyOfId.value(QString::fromStdString(id), nullptr);
}

Poco::Dynamic::Var PropertyCollectionWidget::value(const std::string& id) const
{
    const QtProperty* found = property(id);
    if (!found)
        return Poco::Dynamic::Var();
    // Whether the id is an enumeration is read from the collection copy. The stored index goes
    // through getEnumValue and the result is returned as UInt32.
    if (hasEnum(_collection, id))
        return static_cast<Poco::UInt32>(getEnumValue(_collection, id, _manager->value(found).toUInt()));
    return toVar(_manager->value(found));
}

void PropertyCollectionWidget::setValue(const std::string& id, const Poco::Dynamic::Var& value)
{
    // The manager's valueChanged still fires, but onValueChanged drops it while the pause holds;
    // an unknown id is ignored.
    NotificationPause pause(_notify);
    if (QtProperty* found = property(id))
        _manager->setValue(found, toQVariant(value));
}

void PropertyCollectionWidget::setPropertyReadOnly(const std::string& id, bool readOnly)
{
    QtProperty* found = property(id);
    if (!found)
        return;
    _manager->setAttribute(found, "readOnly", readOnly);
    // Mirrors createProperty: the attribute for editors and the enabled state for the row.
    found->setEnabled(!readOnly);
}

void PropertyCollectionWidget::setLiveUpdate(bool liveUpdate)
{
    // The factory's editors read this flag when they are created.
    _factory->setLiveUpdate(liveUpdate);
}

void PropertyCollectionWidget::collapseAll()
{
    // Only top-level rows are collapsed; nested rows keep their own expanded state.
    for (QtBrowserItem* item : _browser->topLevelItems())
        _browser->setExpanded(item, false);
}

void PropertyCollectionWidget::onValueChanged(QtProperty* prop, const QVariant&)
{
    // Reports are dropped while a NotificationPause holds the flag false, and also before the
    // first pause has ended, because the flag starts false.
    if (!_notify.load())
        return;
    // A property that was not recorded here, such as a sub-property, gives no report.
    const auto id = _idOfProperty.find(prop);
    if (id != _idOfProperty.end())
        emit propertyChanged(id.value());
}

void PropertyCollectionWidget::onValueRefused(QtProperty* prop, const QString& reason)
{
    // Filtered like onValueChanged: a paused state or an unrecorded property gives no report.
    if (!_notify.load())
        return;
    const auto id = _idOfProperty.find(prop);
    if (id != _idOfProperty.end())
        emit propertyRefused(id.value(), reason);
}

PropertyTreeWidget::PropertyTreeWidget(QWidget* parent) : PropertyCollectionWidget(false, parent)
{
    // Removes the expand decoration of top-level rows.
    treeBrowser()->setRootIsDecorated(false);
}

} // namespace qcl
