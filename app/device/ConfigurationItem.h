// ConfigurationItem: one customisable datum of a module and one row of the configuration table:
// its name, what may be done with it, the value read from the module (deviceValue), the value the
// user wants to write (value), and the operations that read it from and write it to the module.
//
// TargetDevice creates the items when it reads a module (their operations depend on the module's
// production interface, ItemOperations.h) and calls the operations on the GUI thread; the table
// model shows and edits them. Items are plain records, copied whole with their operations.
#pragma once

#include "services/ServicePort.h"

#include <functional>
#include <string>
#include <vector>

namespace talvo {

using Bytes = std::vector<unsigned char>;

// The role of an item; other code finds the items with a role other than Plain by it.
enum ItemId : int
{
    PlainItem = 0,
    SerialNumberItem = 1,
    FdskItem = 2,
    CertificateItem = 3,
    FdskLockStateItem = 4,
};

struct ConfigurationItem
{
    // Reads the datum from the module at the address.
    using ReadOperation = std::function<Bytes(const vormek::services::ServicePort::Ptr&, unsigned short)>;
    // Writes the bytes and returns what is then known to be in the module.
    using WriteOperation =
        std::function<Bytes(const vormek::services::ServicePort::Ptr&, unsigned short, const Bytes&)>;

    ConfigurationItem(std::string name, bool readable, bool writable);

    // value differs from deviceValue in length or in any byte.
    bool isChanged() const;
    bool isSerialNumber() const { return id == SerialNumberItem; }
    bool isFdsk() const { return id == FdskItem; }
    bool isCertificate() const { return id == CertificateItem; }
    bool isFdskLockState() const { return id == FdskLockStateItem; }

    std::string name;
    int id = PlainItem;
    bool readable = false;
    bool writable = false;
    bool incrementable = false;
    bool generatable = false;
    bool exportable = false;
    unsigned char size = 0;
    Bytes value;
    Bytes deviceValue;
    std::string text;
    ReadOperation readOperation;
    WriteOperation writeOperation;
    bool hasError = false;
    std::string errorText;
};

}  // namespace talvo
