// TelegramInterpreter: the short texts of the bus monitor's table columns, read from the property
// collection into which the frame describers put one captured telegram ("frame.protocol",
// "message_code", "source", "control_field_1.priority", "tpdu.numbered", "apdu.frame.name", ...).
//
// The bus monitor model calls one function per column when it builds a row and stores the texts in
// the row (Row.h); for a row read back from the store it calls the two security functions again,
// since their texts are not stored. Long names are shortened by AbbreviationHolder.
//
// Reading rules shared by every function: an absent key gives the column's default text (mostly
// empty); a value of a type that cannot be converted (a text where a number is expected), and a
// KNXnet/IP telegram without "frame.name" reaching the local-frame tests, raise Poco exceptions
// that the functions do not catch: the caller logs them and keeps the texts made so far.
// fieldValueName and getDptData never throw.
//
// Keys never reach a text: AL-Data shows "**" for the secret fields of frame/knx/SecretFields.h and
// for the data in which knx/TelegramSecrets.h finds key material (an FDSK written by a function
// property command, say).
//
// No state of its own; any thread (each read takes the collection's own lock). Only QtCore is used,
// so the fuzz build can compile it without the widget modules.
#pragma once

#include "describe/FieldSchema.h"
#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>

#include <QString>

#include <string>

namespace qcl::TelegramInterpreter {

using vormek::utility::PropertyCollection;

// Frame, address and link-layer columns.
QString protocolText(const PropertyCollection& properties);                      // column 2
QString serviceText(const PropertyCollection& properties);                       // 7 Service
QString startItemText(const PropertyCollection& properties);                     // 8 Start
QString numberOfItemsText(const PropertyCollection& properties);                 // 9 No
QString sourceAddressText(const PropertyCollection& properties, bool sent);      // 10 Src-Addr
QString destinationAddressText(const PropertyCollection& properties, bool sent); // 11 Dest-Addr
QString controlText(const PropertyCollection& properties);                       // 12 Control
QString priorityText(const PropertyCollection& properties);                      // 13 Prio
QString hopCountText(const PropertyCollection& properties);                      // 14 H-Cnt
QString linkLayerAckText(const PropertyCollection& properties);                  // 22 LL-Ack

// Transport, application and security columns.
QString tpciText(const PropertyCollection& properties);                          // 15 TPCI
QString transportSequenceText(const PropertyCollection& properties);             // 16 TL-Seq
QString securityServiceText(const PropertyCollection& properties);               // 17 Sec-Service
QString securitySequenceText(const PropertyCollection& properties);              // 18 Sec-SeqNr
QString apciText(const PropertyCollection& properties);                          // 19 APCI
QString applicationDataText(const PropertyCollection& properties);               // 20 AL-Data
QString additionalInfoText(const PropertyCollection& properties);                // 21 Additional-Info

// The text of a link-layer acknowledgement byte: 0xCC "ACK", 0x0C "NACK", 0xC0 "BUSY", 0x00
// "NK+BS", any other "ERROR"; empty for an empty value.
QString ackTypeText(const Poco::Dynamic::Var& ackType);

// Telegrams exchanged with the local interface rather than the bus: a cEMI local management
// message (M_Prop..., M_Reset...) or a cEMI transport-layer message, as "knx" or inside a KNXnet/IP
// DeviceConfigurationRequest.
bool isLocalManagementFrame(const PropertyCollection& properties);
bool isLocalTransportFrame(const PropertyCollection& properties);

// The pieces of the AL-Data text.
// "<ShortName>=<value><suffix>", the value in hex when the descriptions ask for it; empty when the
// value text is empty and alwaysShow is false. A "%1" inside a value stays as it is.
QString formatField(const vormek::frame::FieldDescriptions& descriptions, const std::string& field,
                    const Poco::Dynamic::Var& value, bool alwaysShow);
// The name of a field's value for the few services that have one (object type, property, erase
// code, ...); the empty text otherwise or on any failure. keyPrefix is "apdu." or empty.
std::string fieldValueName(const std::string& frameName, const std::string& field, unsigned int value,
                           const PropertyCollection& properties, const std::string& keyPrefix);
// "Ch01Param".."Ch32Param", "Str001".."Str200", otherwise the property name without white space,
// shortened.
std::string shortPropertyName(unsigned int objectType, unsigned int propertyId);
// " Float=..." for a two-byte (KNX float) or four-byte (IEEE single) group value, else empty.
std::string getDptData(const PropertyCollection& properties);

}  // namespace qcl::TelegramInterpreter
