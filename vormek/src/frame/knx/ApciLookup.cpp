/*
 * Works out which APCI form names an APDU's service. It reads the 4-bit code first and keeps it
 * for the short services. Otherwise it reads the 10-bit code, and falls back to the 4-bit code
 * only for ADC read and response on channels 0 to 7. Both readers are built as views over the
 * caller's bytes.
 */
#include "frame/knx/ApciLookup.h"

#include "frame/knx/ApciViews.h"
#include "frame/knx/LPDU.h"

namespace vormek::frame::knx {

namespace {

// The short services' 4-bit codes are 0x0-0x2, 0x8-0xA and 0xC-0xE; 0x3-0x7, 0xB and 0xF fall
// through to the 10-bit code.
bool isShortService(unsigned short shortApci) {
    switch (shortApci) {
    case 0x0: case 0x1: case 0x2:
    case 0x8: case 0x9: case 0xA:
    case 0xC: case 0xD: case 0xE:
        return true;
    default:
        return false;
    }
}

// ADC read and response keep their 4-bit code for channels 0 to 7 only.
bool isAdcService(unsigned short longApci) {
    // Clears the three channel bits, for example 0x185 & 0x3F8 = 0x180, so every channel of one
    // service compares equal.
    const unsigned short withoutChannel = longApci & 0x3F8;
    return withoutChannel == 0x180 || withoutChannel == 0x1C0;
}

}  // namespace

unsigned short getApci(const Buffer& apdu) {
    // Example: bytes 0x01 0x85 give the 4-bit code 1*4 + 2 = 6, which is not short; the 10-bit
    // code 0x185 is ADC, so 6 is returned.
    const unsigned short shortApci = APCIShort(apdu.getData(), apdu.getSize(), true).getApci();
    if (isShortService(shortApci))
        return shortApci;
    const unsigned short longApci = APCILong(apdu.getData(), apdu.getSize(), true).getApci();
    return isAdcService(longApci) ? shortApci : longApci;
}

unsigned short getApci(const LPDU& lpdu) {
    return getApci(lpdu.getApdu(false));
}

}  // namespace vormek::frame::knx
