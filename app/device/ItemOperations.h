// ItemOperations: the reads and writes of the configuration items and the commands behind them.
// Modules below production version 0x0800 keep their device data in the device object (property
// services) and their FDSK in the security object (function properties 250 and 201); modules from
// that version up reach every datum through the production interface (object type 0xC388: items
// through property 53, authorisation through property 51). Every service runs connection-oriented
// on the service port of the running procedure, on the GUI thread; the services' exceptions pass
// on, besides the messages below. Answers are judged by ModuleAnswers.
#pragma once

#include "app/device/ConfigurationItem.h"

namespace talvo {

using ServicePortPtr = vormek::services::ServicePort::Ptr;

// Production item commands: the item's data, and the write of it (returns the bytes written; an
// answer that does not prove the write is UnclearAnswerException).
Bytes cmdRead(const ServicePortPtr& port, unsigned short address, unsigned short item);
Bytes cmdIndividualize(const ServicePortPtr& port, unsigned short address, unsigned short item, const Bytes& bytes);
// One authorisation command of the production interface with its key bytes (for the new key, an
// answer that does not prove it is UnclearAnswerException).
void cmdAuthorize(const ServicePortPtr& port, unsigned short address, unsigned char command, const Bytes& key);
// The production item number of a device datum (object index 0: properties 11, 12, 15, 19, 78;
// object index 17, property 250: the FDSK; any other non-zero object index: itself).
unsigned short toProductionItem(unsigned char objectIndex, unsigned char propertyId);

// Security object: the lock state (0 unlocked), the lock (returns 0x01) and the write of the FDSK
// (returns the FDSK written). A lock refused as impossible reads "Lock FDSK failed (wrong fdsk?): ".
unsigned char readFdskLockState(const ServicePortPtr& port, unsigned short address);
Bytes lockFdsk(const ServicePortPtr& port, unsigned short address, const Bytes& fdsk);
Bytes writeFdsk(const ServicePortPtr& port, unsigned short address, const Bytes& fdsk);

// The production version of the module (extended property 25 of the production interface).
unsigned short readProductionVersion(const ServicePortPtr& port, unsigned short address);

// The operations the items carry.
ConfigurationItem::ReadOperation propertyValueReader(unsigned char objectIndex, unsigned char propertyId);
ConfigurationItem::WriteOperation propertyValueWriter(unsigned char objectIndex, unsigned char propertyId);
ConfigurationItem::ReadOperation productionItemReader(unsigned char objectIndex, unsigned char propertyId);
ConfigurationItem::WriteOperation productionItemWriter(unsigned char objectIndex, unsigned char propertyId);
ConfigurationItem::ReadOperation fdskLockStateReader();
ConfigurationItem::WriteOperation fdskLockWriter();
ConfigurationItem::WriteOperation fdskWriter();
ConfigurationItem::WriteOperation productionFdskWriter();
// The read of the serial number: what the read gives, when it is one (answers::serialNumber).
ConfigurationItem::ReadOperation serialNumberReader(ConfigurationItem::ReadOperation read);

}  // namespace talvo
