// SerialPortWidget: the drop-down list of the machine's serial ports, the in-place editor of a
// serial-port property. Each port entry carries Qt::UserRole UInt 1; when there are no ports the
// list holds only "No port" with UInt 0, which the editor factory never takes as a port name. The
// list is read once, at construction, through the SDK's enumerator (whose roots tests can move).
// GUI thread only.
#pragma once

#include "io/serial/SerialPortEnumerator.h"

#include <QComboBox>

namespace qcl {

class SerialPortWidget : public QComboBox
{
    Q_OBJECT

public:
    static constexpr unsigned int PortEntry = 1;
    static constexpr unsigned int NoPortEntry = 0;

    explicit SerialPortWidget(QWidget* parent = nullptr,
                              const vormek::io::serial::SerialPortEnumerator& enumerator = {});

    // Whether the current entry names a port.
    bool isPortCurrent() const;

private:
    void fill(const vormek::io::serial::SerialPortEnumerator& enumerator);
};

} // namespace qcl
