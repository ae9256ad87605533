// What the telegram description does with object-server frames (frame/kivo/KivoService.h,
// KivoItems.h) beyond reading their fields: the frame checks that protocol detection runs, the
// service names that become "frame.name", the two describe steps of the description dispatch, and
// the item decoding with which the bus monitor's field tree lists a frame's data area under
// numbered keys:
//
//   "#_dp" / "#_item" / "#_byte"   the number of items the frame announces (unsigned 16-bit)
//   "<n>_dp.<key>", "<n>_item.<key>"  the keys of item n (from 0), with the attribute "description"
//                                  "<n+1>. Datapoint" / "<n+1>. Item" on "<n>_dp" / "<n>_item"
//   "<n>_byte"                     parameter byte n, labelled "<n+1>. Byte"
//   "<field>:description"          the display text of a coded field (KivoTexts.h)
//
// The counts are written as announced; nothing is allocated by them, and the decoding of a list
// ends with the frame layer's exception at the first item the data does not hold, so readers find
// only the elements present. Pure functions; any thread.
#pragma once

#include "frame/Buffer.h"
#include "utility/PropertyCollection.h"

#include <string>
#include <vector>

namespace vormek::frame {
class AbstractProtocolFrame;
}

namespace vormek::frame::kivo {

class KivoService;
class KivoServiceTCP;

// A valid object-server frame: at least 6 bytes, main service 0xF0, a known service code and,
// for the services of fixed length, exactly that length. Never throws.
bool checkService(const Buffer& frame);
// 0 for a valid object-server frame behind its TCP header; else the first failed test: 1 header
// size (or an embedded frame that fails checkService, or any exception), 2 version, 3 service
// type, 4 a frame size beyond the bytes.
int checkServiceTcp(const AbstractProtocolFrame& frame);
// At least 10 bytes and checkServiceTcp 0.
bool isServiceTcp(const Buffer& frame);

// The name of the low byte of the code ("GetServerItem.req", ...), "Unknown Kivo Service" else.
std::string getServiceName(unsigned int serviceCode);
// The 28 service codes in ascending order.
std::vector<unsigned char> getServiceCodes();

// The frame's own description, then "frame.name" = the service name.
void serviceToProperties(utility::PropertyCollection& target, const KivoService& frame);
// The TCP frame's description, the embedded frame's fields it lacks, the embedded service's name
// as "frame.name" and "frame.protocol" "kivo.tcp".
void serviceTcpToProperties(utility::PropertyCollection& target, const KivoServiceTCP& frame);

// The keys the item decoding writes for the service ("error_code", "#_item", ...), in display
// order; empty for services without item decoding.
std::vector<std::string> getItemFieldNames(unsigned char serviceCode);
// Decodes the data area of a frame of the service into the collection (see above).
// BufferTooSmallException (0x7002) or OutOfBoundsException (0x7001) when the data holds fewer items
// or bytes than announced; what was written stays.
void itemsToProperties(utility::PropertyCollection& target, unsigned char serviceCode, unsigned short startItem,
                       unsigned short numberOfItems, const std::vector<unsigned char>& data);

// The decoders that itemsToProperties chooses from.
void datapointDescriptionsToProperties(utility::PropertyCollection& target, const Buffer& data,
                                       unsigned short count);
void datapointValuesToProperties(utility::PropertyCollection& target, const Buffer& data, unsigned short count);
void descriptionStringsToProperties(utility::PropertyCollection& target, const Buffer& data,
                                    unsigned short startItem, unsigned short count);
void serverItemsToProperties(utility::PropertyCollection& target, const Buffer& data, unsigned short count);
void setDatapointValuesToProperties(utility::PropertyCollection& target, const Buffer& data, unsigned short count);
void parameterBytesToProperties(utility::PropertyCollection& target, const Buffer& data, unsigned short startItem,
                                unsigned short count);
void errorCodeToProperties(utility::PropertyCollection& target, const Buffer& data);
void filterToProperties(utility::PropertyCollection& target, const Buffer& data);

}  // namespace vormek::frame::kivo
