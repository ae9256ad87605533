// SerialPortEnumerator: the names of the serial ports present on this machine, for the port-name
// editor of the user interface, which offers them in a drop-down list.
//
// The ports are read from the kernel's tty class directory: an entry counts when it has a device
// link (virtual terminals and pseudo terminals have none) and is not a placeholder that the serial
// core registers for a UART that is not there (its "type" file reads 0). An entry is named by its
// device node, "/dev/<name>", and only when that node exists. Both directories can be given, so
// that tests run on a tree of their own. No port is ever opened. Nothing here throws: a tree that
// cannot be read is logged and yields what was found so far. Stateless apart from the two roots;
// any thread may use its own object.
#pragma once

#include <string>
#include <vector>

namespace vormek::io::serial {

// Shorter names first, names of equal length byte by byte (COM2 before COM10).
bool isPortNameBefore(const std::string& left, const std::string& right);

class SerialPortEnumerator
{
public:
    static const std::string DefaultClassRoot;   // "/sys/class/tty"
    static const std::string DefaultDeviceRoot;  // "/dev"

    SerialPortEnumerator();
    SerialPortEnumerator(std::string classRoot, std::string deviceRoot);

    // Appends the names found, then sorts the whole list (isPortNameBefore).
    void enumerate(std::vector<std::string>& names) const;
    // Appends the names found, unsorted.
    void listPortNames(std::vector<std::string>& names) const;
    // The device node of one class entry, or an empty text when the entry is no serial port.
    std::string readPortName(const std::string& entryName) const;

private:
    std::string _classRoot;
    std::string _deviceRoot;
};

}  // namespace vormek::io::serial
