/*
 * Holds a property's name, tool tip, enabled state and its links to parents and children, and
 * reports each change through its manager's notify methods. Links run both ways, with each child
 * listing its parents, so one property can sit under several parents. Insertion, removal and the
 * destructor keep both lists matching.
 */
#include "core/propertybrowser/QtProperty.h"

#include "core/propertybrowser/QtAbstractPropertyManager.h"

QtProperty::QtProperty(QtAbstractPropertyManager* manager) : _manager(manager)
{
}

QtProperty::~QtProperty()
{
    // Removals are reported while the links still stand, then the destruction. Only after that are
    // the lists untangled. Children are unlinked, not deleted.
    for (QtProperty* parent : _parents)
        _manager->notifyRemoved(this, parent);
    _manager->notifyDestroyed(this);
    for (QtProperty* child : _children)
        child->_parents.removeAll(this);
    for (QtProperty* parent : _parents)
        parent->_children.removeAll(this);
}

void QtProperty::setPropertyName(const QString& name)
{
    // Unchanged values return early, so setters emit no signal for a repeated value.
    if (_name == name)
        return;
    _name = name;
    changed();
}

void QtProperty::setToolTip(const QString& toolTip)
{
    if (_toolTip == toolTip)
        return;
    _toolTip = toolTip;
    changed();
}

void QtProperty::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    changed();
}

QString QtProperty::valueText() const
{
    return _manager->valueText(this);
}

QIcon QtProperty::valueIcon() const
{
    return _manager->valueIcon(this);
}

void QtProperty::addSubProperty(QtProperty* property)
{
    insertSubProperty(property, _children.isEmpty() ? nullptr : _children.last());
}

void QtProperty::insertSubProperty(QtProperty* property, QtProperty* afterProperty)
{
    // isAncestorOrSelf(this) is true when this is the property itself or lies beneath it;
    // inserting then would make a cycle.
    if (!property || _children.contains(property) || property->isAncestorOrSelf(this))
        return;
    // An afterProperty that is not a child gives indexOf -1, so position 0 and the property goes
    // first. With children A, B and after = A, position is 1.
    const int position = afterProperty ? _children.indexOf(afterProperty) + 1 : 0;
    _children.insert(position, property);
    property->_parents.append(this);
    _manager->notifyInserted(property, this, position > 0 ? _children.at(position - 1) : nullptr);
}

void QtProperty::removeSubProperty(QtProperty* property)
{
    if (!_children.contains(property))
        return;
    // Reported before unlinking, so browsers still find the child among this parent's items.
    _manager->notifyRemoved(property, this);
    _children.removeAll(property);
    property->_parents.removeAll(this);
}

bool QtProperty::isAncestorOrSelf(const QtProperty* property) const
{
    if (property == this)
        return true;
    for (const QtProperty* child : _children)
        if (child->isAncestorOrSelf(property))
            return true;
    return false;
}

void QtProperty::changed()
{
    _manager->notifyChanged(this);
}
