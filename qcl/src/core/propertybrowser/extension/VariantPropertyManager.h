// VariantPropertyManager: the property manager of the SDK's settings. Beside the kinds of
// QtVariantPropertyManager it keeps five of its own, each with a value and attributes:
//
// | type id                          | value type | attributes                                            |
// |----------------------------------|------------|-------------------------------------------------------|
// | UInt                             | UInt       | "minimum", "maximum", "singleStep", "allowedModes",   |
// |                                  |            | "readOnly", "mode" (1 decimal, 2 hexadecimal; unlisted)|
// | byteVectorMetaTypeId()           | same       | "minNumberOfOctets", "maxNumberOfOctets"              |
// | KnxAddressPropertyType           | UShort     | "addressType" (0 individual), "addressMode", "readOnly"|
// | SerialPortPropertyType           | QString    | "readOnly"                                            |
// | KnxKeyringProjectPropertyType    | QString    | "readOnly"                                            |
//
// Values and attributes of the wrong kind are refused with a warning on the logger
// "qcl.VariantPropertyManager" (never carrying the value); equal values and attributes are silent.
// Colour properties have no Alpha child. A property whose value must not be seen (a secret) can be
// marked hidden: its value text is "********" and it shows no value icon. The property collection
// widget builds its properties through one manager, the variant editor factory edits them. GUI
// thread only.
#pragma once

#include "core/ByteVector.h"
#include "core/propertybrowser/QtVariantPropertyManager.h"

#include <QMap>
#include <QSet>

#include <vector>

struct KnxAddressPropertyType
{
};
struct SerialPortPropertyType
{
};
struct KnxKeyringProjectPropertyType
{
};
Q_DECLARE_METATYPE(KnxAddressPropertyType)
Q_DECLARE_METATYPE(SerialPortPropertyType)
Q_DECLARE_METATYPE(KnxKeyringProjectPropertyType)

namespace qcl {

class VariantPropertyManager : public QtVariantPropertyManager
{
    Q_OBJECT

public:
    explicit VariantPropertyManager(QObject* parent = nullptr);
    ~VariantPropertyManager() override;

    static int knxAddressTypeId();
    static int serialPortTypeId();
    static int keyringProjectTypeId();

    // A hidden property shows "********" as its value text and no value icon; so do its children.
    void setValueHidden(QtProperty* property, bool hidden);
    bool isValueHidden(const QtProperty* property) const { return _hidden.contains(property); }

    QVariant value(const QtProperty* property) const override;
    int valueType(int propertyType) const override;
    bool isPropertyTypeSupported(int propertyType) const override;
    QStringList attributes(int propertyType) const override;
    int attributeType(int propertyType, const QString& attribute) const override;
    QVariant attributeValue(const QtProperty* property, const QString& attribute) const override;

    using QtVariantPropertyManager::valueType;

public slots:
    void setValue(QtProperty* property, const QVariant& value) override;
    void setAttribute(QtProperty* property, const QString& attribute, const QVariant& value) override;

protected:
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    struct ByteVectorRecord
    {
        std::vector<unsigned char> value;
        unsigned int maxNumberOfOctets = 0;
        unsigned int minNumberOfOctets = 0;
    };
    struct UIntRecord
    {
        unsigned int value = 0;
        unsigned int minimum = 0;
        unsigned int maximum = 4294967295U;
        unsigned int singleStep = 1;
        int mode = 1;
        unsigned short allowedModes = 3;
        bool readOnly = false;
    };
    struct KnxAddressRecord
    {
        unsigned short value = 0;
        int addressType = 0;
        int addressMode = 0;
        bool readOnly = false;
    };
    struct TextRecord
    {
        QString value;
        bool readOnly = false;
    };

    void setUIntAttribute(QtProperty* property, UIntRecord& record, const QString& attribute, const QVariant& value);
    void setAddressAttribute(QtProperty* property, KnxAddressRecord& record, const QString& attribute,
                             const QVariant& value);
    void setOctetAttribute(QtProperty* property, ByteVectorRecord& record, const QString& attribute,
                           const QVariant& value);
    void reportValue(QtProperty* property);
    // Stores the attribute when it differs and reports it; true when it changed.
    template <typename T>
    bool storeAttribute(QtProperty* property, T& field, T value, const QString& attribute);

    QMap<const QtProperty*, ByteVectorRecord> _byteVectors;
    QMap<const QtProperty*, UIntRecord> _uints;
    QMap<const QtProperty*, KnxAddressRecord> _addresses;
    QMap<const QtProperty*, TextRecord> _serialPorts;
    QMap<const QtProperty*, TextRecord> _keyringProjects;
    QSet<const QtProperty*> _hidden;
};

} // namespace qcl
