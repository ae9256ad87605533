/*
 * Fills the combo box from the enumerator and marks each entry in Qt::UserRole as a port or as the
 * "No port" placeholder.
 */
#include "core/propertybrowser/extension/SerialPortWidget.h"

namespace qcl {

SerialPortWidget::SerialPortWidget(QWidget* parent, const vormek::io::serial::SerialPortEnumerator& enumerator)
    : QComboBox(parent)
{
    fill(enumerator);
}

bool SerialPortWidget::isPortCurrent() const
{
    // False on an empty list and on the "No port" entry.
    return currentIndex() != -1 && currentData(Qt::UserRole).toUInt() == PortEntry;
}

void SerialPortWidget::fill(const vormek::io::serial::SerialPortEnumerator& enumerator)
{
    std::vector<std::string> names;
    enumerator.enumerate(names);
    // The selection is kept by name. If the remembered port is listed again it becomes current;
    // otherwise the first added entry stays current. "No port" is added only when the enumerator
    // returns no names.
    const QString remembered = currentText();
    clear();
    for (const std::string& name : names)
        addItem(QIcon(), QString::fromStdString(name), PortEntry);
    const int index = findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index != -1)
        setCurrentIndex(index);
    if (names.empty())
        addItem(tr("No port"), NoPortEntry);
}

} // namespace qcl
