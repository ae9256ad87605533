/*
 * Keeps the manager's list of properties and relays structural and value changes from QtProperty
 * out through its signals. Properties are made only through createProperty. A property's
 * destructor calls back into notifyDestroyed, which takes it off the list; clear and the
 * destructor rely on that to empty the list.
 */
#include "core/propertybrowser/QtAbstractPropertyManager.h"

#include "core/propertybrowser/QtProperty.h"

namespace {

// QtProperty's constructor is protected: the manager is the only place that makes one.
class ManagedProperty : public QtProperty
{
public:
    explicit ManagedProperty(QtAbstractPropertyManager* manager) : QtProperty(manager) {}
};

} // namespace

QtAbstractPropertyManager::QtAbstractPropertyManager(QObject* parent) : QObject(parent)
{
    // Lets the signals carry properties through queued connections and signal spies.
    qRegisterMetaType<QtProperty*>();
}

QtAbstractPropertyManager::~QtAbstractPropertyManager()
{
    clear();
}

void QtAbstractPropertyManager::clear()
{
    // Each delete removes the property from _properties through notifyDestroyed, which is what
    // ends this loop.
    while (!_properties.isEmpty())
        delete _properties.last();
}

QtProperty* QtAbstractPropertyManager::addProperty(const QString& name)
{
    QtProperty* property = createProperty();
    property->setPropertyName(name);
    // Entered before initializeProperty, so the subclass already finds the property in
    // properties().
    _properties.append(property);
    initializeProperty(property);
    return property;
}

QString QtAbstractPropertyManager::valueText(const QtProperty*) const
{
    return QString();
}

QIcon QtAbstractPropertyManager::valueIcon(const QtProperty*) const
{
    return QIcon();
}

QtProperty* QtAbstractPropertyManager::createProperty()
{
    return new ManagedProperty(this);
}

void QtAbstractPropertyManager::uninitializeProperty(QtProperty*)
{
}

void QtAbstractPropertyManager::notifyInserted(QtProperty* property, QtProperty* parent, QtProperty* after)
{
    emit propertyInserted(property, parent, after);
}

void QtAbstractPropertyManager::notifyChanged(QtProperty* property)
{
    emit propertyChanged(property);
}

void QtAbstractPropertyManager::notifyRemoved(QtProperty* property, QtProperty* parent)
{
    emit propertyRemoved(property, parent);
}

void QtAbstractPropertyManager::notifyDestroyed(QtProperty* property)
{
    // A property not on the list is neither reported nor uninitialised, so a second call for the
    // same property does nothing.
    if (!_properties.removeOne(property))
        return;
    // Emitted before uninitializeProperty, so receivers can still ask for the value text while the
    // subclass keeps its record.
    emit propertyDestroyed(property);
    uninitializeProperty(property);
}
