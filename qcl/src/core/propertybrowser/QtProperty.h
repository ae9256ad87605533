// QtProperty: one row of a property browser: a name, a tool tip, an enabled state and an ordered
// list of sub-properties. The value lives in the property's manager, which creates and deletes the
// property and reports every change of it through its signals (QtAbstractPropertyManager.h); a
// browser shows the property, an editor factory edits its value. GUI thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

class QtAbstractPropertyManager;

class QtProperty
{
public:
    // Detaches the property from its parents and children; the manager reports the removal.
    virtual ~QtProperty();

    QtAbstractPropertyManager* propertyManager() const { return _manager; }
    QList<QtProperty*> subProperties() const { return _children; }

    QString propertyName() const { return _name; }
    void setPropertyName(const QString& name);
    QString toolTip() const { return _toolTip; }
    void setToolTip(const QString& toolTip);
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);

    // The manager's text and icon of the current value.
    QString valueText() const;
    QIcon valueIcon() const;

    // Appends the property as the last child; a property that already is a child, the property
    // itself or one of its ancestors is not added.
    void addSubProperty(QtProperty* property);
    // Inserts after the given child (null: as the first child).
    void insertSubProperty(QtProperty* property, QtProperty* afterProperty);
    void removeSubProperty(QtProperty* property);

protected:
    explicit QtProperty(QtAbstractPropertyManager* manager);

private:
    friend class QtAbstractPropertyManager;

    bool isAncestorOrSelf(const QtProperty* property) const;
    void changed();

    QtAbstractPropertyManager* _manager;
    QString _name;
    QString _toolTip;
    bool _enabled = true;
    QList<QtProperty*> _children;
    QList<QtProperty*> _parents;
};

Q_DECLARE_METATYPE(QtProperty*)
