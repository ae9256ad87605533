/*
 * Defines the three A_Restart layouts, all with 4-bit APCI 0xE. They differ in the response and
 * restart-type bits that init writes into byte 1, and in the fields that follow. Both flags are
 * one-bit fields of byte 1, bits 5 and 0, and the erase code gets names for the values 1 to 7.
 * getResponse reads bit 5 directly, so a class can be chosen before any field is described.
 */
#include "frame/knx/Restart.h"

namespace vormek::frame::knx {

namespace {

constexpr unsigned char ResponseFlag = 0x20;
constexpr unsigned char RestartTypeBit = 0x01;

const ApduField Response = bitsField("response", 1, ResponseFlag, 5);
const ApduField RestartType = bitsField("restart_type", 1, RestartTypeBit, 0);

const std::vector<EnumerationEntry> EraseCodes{
    {"(1) Confirmed Restart", 1},        {"(2) Factory Reset", 2}, {"(3) Reset Individual Address", 3},
    {"(4) Reset Application Programm", 4}, {"(5) Reset Parameter", 5}, {"(6) Reset Links", 6},
    {"(7) Factory Reset without IA", 7},
};

// Writes byte 1 under mask 0x20: the value is 0x20 when set and 0 when clear.
BitWrite responseFlag(bool set) {
    return {1, ResponseFlag, set ? ResponseFlag : static_cast<unsigned char>(0)};
}

BitWrite restartType(bool set) {
    return {1, RestartTypeBit, set ? RestartTypeBit : static_cast<unsigned char>(0)};
}

}  // namespace

VORMEK_APDU_LAYOUT(RestartType0, ApciForm::FourBit, 0xE, 2, {Response, RestartType},
                   {responseFlag(false), restartType(false)})
VORMEK_APDU_LAYOUT(RestartType1, ApciForm::FourBit, 0xE, 4,
                   {Response, RestartType, withNames(byteField("erase_code", 2), EraseCodes),
                    byteField("channel_number", 3)},
                   {responseFlag(false), restartType(true)})
VORMEK_APDU_LAYOUT(RestartType1Response, ApciForm::FourBit, 0xE, 5,
                   {Response, RestartType, byteField("error_code", 2), numberField("process_time", 3, 2)},
                   {responseFlag(true), restartType(true)})

unsigned char RestartType1::getResponse() const {
    // Shift by 5, then keep the low bit: byte 1 of 0x21 gives 1, and 0x01 gives 0.
    return static_cast<unsigned char>((getByte(1) >> 5) & 1);
}

}  // namespace vormek::frame::knx
