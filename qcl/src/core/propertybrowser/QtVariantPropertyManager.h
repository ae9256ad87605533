// QtVariantPropertyManager: the property manager of every value kind a property browser edits
// here, each property with one QVariant value and its attributes:
//
// | type                  | value        | attributes (type)                                        |
// |-----------------------|--------------|----------------------------------------------------------|
// | Bool                  | bool         | "textVisible" (Bool, true)                               |
// | Int                   | int          | "minimum", "maximum", "singleStep" (Int)                 |
// | Double                | double       | "minimum", "maximum", "singleStep" (Double)              |
// | String                | QString      | "regExp" (RegExp), "echoMode" (Int), "readOnly" (Bool)   |
// | Color                 | QColor       | none; children "Red", "Green", "Blue", "Alpha" (Int)     |
// | enumTypeId()          | int index    | "enumNames" (StringList)                                 |
// | flagTypeId()          | int bit mask | "flagNames" (StringList); one Bool child per name        |
//
// Ints and doubles are kept within their range, an enumeration index within its names. A string
// with echo mode Password shows a masked value text. Unknown attribute names and values that do
// not convert are ignored; equal values and attributes are silent. Subclasses add value kinds
// through the virtual operations. Values reach the manager from editor factories. GUI thread only.
#pragma once

#include "core/propertybrowser/QtAbstractPropertyManager.h"

#include <QHash>
#include <QMap>
#include <QStringList>
#include <QVariant>

class QtVariantPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT

public:
    explicit QtVariantPropertyManager(QObject* parent = nullptr);
    ~QtVariantPropertyManager() override;

    // A new property of the type; null when the type is not supported.
    QtProperty* addProperty(int propertyType, const QString& name = QString());

    // The type the property was created with; 0 for a property of another manager.
    int propertyType(const QtProperty* property) const;
    int valueType(const QtProperty* property) const;

    virtual QVariant value(const QtProperty* property) const;
    virtual int valueType(int propertyType) const;
    virtual bool isPropertyTypeSupported(int propertyType) const;
    virtual QStringList attributes(int propertyType) const;
    // The QVariant type of the attribute; QVariant::Invalid for an unknown name.
    virtual int attributeType(int propertyType, const QString& attribute) const;
    virtual QVariant attributeValue(const QtProperty* property, const QString& attribute) const;

    static int enumTypeId();
    static int flagTypeId();

public slots:
    virtual void setValue(QtProperty* property, const QVariant& value);
    virtual void setAttribute(QtProperty* property, const QString& attribute, const QVariant& value);

signals:
    void valueChanged(QtProperty* property, const QVariant& value);
    void attributeChanged(QtProperty* property, const QString& attribute, const QVariant& value);

protected:
    QString valueText(const QtProperty* property) const override;
    QIcon valueIcon(const QtProperty* property) const override;
    QtProperty* createProperty() override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    struct Record
    {
        QVariant value;
        QMap<QString, QVariant> attributes;
    };
    // A child that edits one part of its parent's value: a colour channel or a flag bit.
    struct Part
    {
        QtProperty* parent;
        int index;
    };

    QVariant normalized(const QtProperty* property, const Record& record, const QVariant& value) const;
    void applyAttributeEffects(QtProperty* property, const QString& attribute);
    void updateParts(QtProperty* property);
    void updateFromPart(QtProperty* part);
    void rebuildFlagChildren(QtProperty* property);
    QtProperty* addPart(QtProperty* parent, int type, const QString& name, int index);

    int _creatingType = 0;
    QHash<const QtProperty*, int> _types;
    QHash<const QtProperty*, Record> _records;
    QHash<const QtProperty*, Part> _parts;
    QHash<const QtProperty*, QList<QtProperty*>> _partsOf;
};

// Tag types that name the enumeration and flag property types.
struct QtEnumPropertyType
{
};
struct QtFlagPropertyType
{
};
Q_DECLARE_METATYPE(QtEnumPropertyType)
Q_DECLARE_METATYPE(QtFlagPropertyType)
