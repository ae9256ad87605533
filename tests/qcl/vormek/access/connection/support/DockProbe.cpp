/*
 * Each helper finds the combo by its object name "comboAccessPorts" through dockChild, which
 * records a test failure naming the child when it is missing.
 */
#include "DockProbe.h"

namespace talvo::test {

QComboBox* portCombo(const qcl::AccessPortConfig& dock)
{
    return dockChild<QComboBox>(dock, "comboAccessPorts");
}

QStringList portComboLayout(const qcl::AccessPortConfig& dock)
{
    QComboBox* combo = portCombo(dock);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        // An entry's kind is read from its accessible-description role: a section "USB" followed
        // by a port "A" gives ["[USB]", "A"], and any other kind, empty included, is a plain
        // entry.
        const QString kind = combo->itemData(i, Qt::AccessibleDescriptionRole).toString();
        if (kind == "separator")
            items.append("|");
        else if (kind == "section")
            items.append("[" + combo->itemText(i) + "]");
        else
            items.append(combo->itemText(i));
    }
    return items;
}

QString currentPortText(const qcl::AccessPortConfig& dock)
{
    return portCombo(dock)->currentText();
}

bool choosePort(const qcl::AccessPortConfig& dock, const QString& text)
{
    // findText matches the whole text, case-sensitively, and a miss leaves the current entry as it
    // was.
    const int index = portCombo(dock)->findText(text);
    if (index < 0)
        return false;
    portCombo(dock)->setCurrentIndex(index);
    return true;
}

bool isShown(const qcl::AccessPortConfig& dock, const char* name)
{
    QWidget* widget = dockChild<QWidget>(dock, name);
    return widget && widget->isVisibleTo(const_cast<qcl::AccessPortConfig*>(&dock));
}

int portIdOf(const ConnectorPtr& port)
{
    return port->getProperty("port.id").convert<int>();
}

}  // namespace talvo::test
