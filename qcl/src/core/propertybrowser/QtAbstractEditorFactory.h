// Editor factories: a browser asks the factory bound to a property's manager for the in-place
// editor of the property, and to put back the value an editor opened with when the user gives the
// edit up. QtAbstractEditorFactoryBase is what a browser sees;
// QtAbstractEditorFactory<Manager> keeps the managers of one kind that the factory serves, finds the
// manager of a property among them, and forgets a manager when it is destroyed. Subclasses connect
// to their managers and build the editors. GUI thread only.
#pragma once

#include "core/propertybrowser/QtProperty.h"

#include <QObject>
#include <QHash>
#include <QList>
#include <QWidget>

class QtAbstractPropertyManager;

class QtAbstractEditorFactoryBase : public QObject
{
    Q_OBJECT

public:
    // The editor of the property as a child of the parent; null when the factory has none for it.
    virtual QWidget* createEditor(QtProperty* property, QWidget* parent) = 0;
    // The user gave up the edit in the editor (Escape): its property gets back the value the
    // editor opened with.
    virtual void restoreOpeningValue(QWidget* editor) = 0;
    // Stops serving the manager.
    virtual void breakConnection(QtAbstractPropertyManager* manager) = 0;

protected:
    explicit QtAbstractEditorFactoryBase(QObject* parent = nullptr) : QObject(parent) {}
};

template <class Manager>
class QtAbstractEditorFactory : public QtAbstractEditorFactoryBase
{
public:
    explicit QtAbstractEditorFactory(QObject* parent = nullptr) : QtAbstractEditorFactoryBase(parent) {}

    QWidget* createEditor(QtProperty* property, QWidget* parent) override
    {
        Manager* manager = propertyManager(property);
        return manager ? createEditor(manager, property, parent) : nullptr;
    }

    void addPropertyManager(Manager* manager)
    {
        if (_managers.contains(manager))
            return;
        // A destroyed manager is forgotten without being disconnected.
        _managers.insert(manager, connect(manager, &QObject::destroyed, this, [this, manager] {
            _managers.remove(manager);
        }));
        connectPropertyManager(manager);
    }

    void removePropertyManager(Manager* manager)
    {
        if (!_managers.contains(manager))
            return;
        disconnect(_managers.take(manager));
        disconnectPropertyManager(manager);
    }

    QList<Manager*> propertyManagers() const { return _managers.keys(); }

    // The property's manager when the factory serves it, else null.
    Manager* propertyManager(QtProperty* property) const
    {
        for (Manager* manager : _managers.keys())
            if (manager == property->propertyManager())
                return manager;
        return nullptr;
    }

    void breakConnection(QtAbstractPropertyManager* manager) override
    {
        for (Manager* served : _managers.keys())
            if (served == manager) {
                removePropertyManager(served);
                return;
            }
    }

protected:
    virtual void connectPropertyManager(Manager* manager) = 0;
    virtual QWidget* createEditor(Manager* manager, QtProperty* property, QWidget* parent) = 0;
    virtual void disconnectPropertyManager(Manager* manager) = 0;

private:
    QHash<Manager*, QMetaObject::Connection> _managers;
};
