// QtAbstractPropertyManager: creates, owns and deletes the properties of one kind of value and
// tells browsers about every change (insertion and removal of sub-properties, a new value text,
// name, tool tip or enabled state, destruction). Subclasses keep the values and produce the value
// texts and icons. GUI thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QtProperty;

class QtAbstractPropertyManager : public QObject
{
    Q_OBJECT

public:
    explicit QtAbstractPropertyManager(QObject* parent = nullptr);
    // Subclasses clear the manager in their own destructor, so that their records go too.
    ~QtAbstractPropertyManager() override;

    // The properties in creation order.
    QList<QtProperty*> properties() const { return _properties; }
    // Deletes every property of the manager.
    void clear();

signals:
    void propertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void propertyChanged(QtProperty* property);
    void propertyRemoved(QtProperty* property, QtProperty* parent);
    void propertyDestroyed(QtProperty* property);

protected:
    // Creates a property, enters it and lets the subclass initialise it.
    QtProperty* addProperty(const QString& name);

    virtual QString valueText(const QtProperty* property) const;
    virtual QIcon valueIcon(const QtProperty* property) const;
    virtual QtProperty* createProperty();
    virtual void initializeProperty(QtProperty* property) = 0;
    virtual void uninitializeProperty(QtProperty* property);

private:
    friend class QtProperty;

    void notifyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void notifyChanged(QtProperty* property);
    void notifyRemoved(QtProperty* property, QtProperty* parent);
    void notifyDestroyed(QtProperty* property);

    QList<QtProperty*> _properties;
};
