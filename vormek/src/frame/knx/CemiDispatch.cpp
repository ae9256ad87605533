/*
 * Maps a cEMI message to a frame class by its first byte and hands the buffer to that class, both
 * for the validity test and for the description. isCemiFrameValid and cemiToProperties both go
 * through kindOf, so which class serves a code is decided in one place. mPropToProperties then
 * splits the two property kinds further by the exact code, because reads, writes and confirmations
 * use different classes. Each call builds its frames afresh from the buffer, and nothing is kept
 * between calls.
 */
#include "frame/knx/CemiDispatch.h"

#include "frame/FrameKeys.h"
#include "frame/knx/Busmonitor.h"
#include "frame/knx/KnxFrameDescription.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/MPropFrames.h"
#include "frame/knx/Transport.h"
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <initializer_list>

namespace vormek::frame::knx {

namespace {

// 0xF0 serves two kinds of message; cemiToProperties tells them apart by length alone.
enum MessageCode : unsigned char {
    LRawReq = 0x10,
    LDataReq = 0x11,
    LDataInd = 0x29,
    LBusmonInd = 0x2B,
    LRawInd = 0x2D,
    LDataCon = 0x2E,
    LRawCon = 0x2F,
    TDataConnectedReq = 0x41,
    TDataIndividualReq = 0x4A,
    TDataConnectedInd = 0x89,
    TDataIndividualInd = 0x94,
    HostSecurityWrapper = 0xC0,
    HostSecurityFailure = 0xC1,
    ResetIndOrObjectServer = 0xF0,
    MPropWriteCon = 0xF5,
    MPropWriteReq = 0xF6,
    MPropInfoInd = 0xF7,
    MFuncPropCommandReq = 0xF8,
    MFuncPropStateReadReq = 0xF9,
    MFuncPropConfirmation = 0xFA,
    MPropReadCon = 0xFB,
    MPropReadReq = 0xFC,
};

const std::string ObjectServerProtocol = "kivo";
const std::string HostSecurityProtocol = "kivo.host_security";

// Builds the frame class with its view flag set, over the caller's bytes; each frame here is used
// only while the Buffer it was built from is still alive.
template <class Frame>
Frame over(const Buffer& frame) {
    return Frame(frame.getData(), frame.getSize(), true);
}

// A linear search, which is enough for lists of two or three codes.
bool isOneOf(unsigned char code, std::initializer_list<unsigned char> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The rows of the dispatch table: which messages a frame class serves.
enum class Kind {
    RawFrame,
    LData,
    TransportData,
    PropertyWithData,     // validity tested as GenericMPropWithData
    PropertyWithoutData,  // validity tested as GenericMPropWithoutData
    FunctionRequest,
    FunctionConfirmation,
    HostSecurity,
    ResetOrObjectServer,
    Other,
};

// Codes without a case here, 0x2E aside, fall to Other: they are not valid and are described only
// by "message_code".
Kind kindOf(unsigned char code) {
    switch (code) {
    case LRawReq:
    case LBusmonInd:
    case LRawInd:
    case LRawCon:
        return Kind::RawFrame;
    case LDataReq:
    case LDataInd:
    case LDataCon:
        return Kind::LData;
    case TDataConnectedReq:
    case TDataIndividualReq:
    case TDataConnectedInd:
    case TDataIndividualInd:
        return Kind::TransportData;
    case MPropWriteCon:
    case MPropWriteReq:
    case MPropInfoInd:
        return Kind::PropertyWithData;
    case MPropReadCon:
    case MPropReadReq:
        return Kind::PropertyWithoutData;
    case MFuncPropCommandReq:
    case MFuncPropStateReadReq:
        return Kind::FunctionRequest;
    case MFuncPropConfirmation:
        return Kind::FunctionConfirmation;
    case HostSecurityWrapper:
    case HostSecurityFailure:
        return Kind::HostSecurity;
    case ResetIndOrObjectServer:
        return Kind::ResetOrObjectServer;
    default:
        return Kind::Other;
    }
}

// A confirmation with elements by its positive class, one without as a negative confirmation.
template <class Positive>
void describeConfirmation(utility::PropertyCollection& target, const Buffer& frame) {
    // The choice rests on the element count alone. For example, a 0xFB confirmation whose positive
    // class reads 0 elements is described by GenericMPropNegative instead.
    const Positive positive = over<Positive>(frame);
    if (positive.getNumberOfElements() != 0)
        positive.toProperties(target);
    else
        over<GenericMPropNegative>(frame).toProperties(target);
}

}  // namespace

bool isCemiFrameValid(const Buffer& frame) {
    // kindOf has already picked the class by byte 0, so each case below only adds that class's own
    // checks.
    switch (kindOf(frame.getByte(0))) {
    case Kind::RawFrame:
        return over<Busmonitor>(frame).isValid();
    case Kind::LData:
        return over<LPDU>(frame).isValid();
    case Kind::TransportData:
        return over<Transport>(frame).isValid();
    case Kind::PropertyWithData:
        // The code is read again through the class's getter, so the message counts only if the
        // class reads one of the codes of this kind.
        return isOneOf(over<GenericMPropWithData>(frame).getMessageCode(), {MPropWriteCon, MPropWriteReq, MPropInfoInd});
    case Kind::PropertyWithoutData:
        return isOneOf(over<GenericMPropWithoutData>(frame).getMessageCode(), {MPropReadCon, MPropReadReq});
    case Kind::FunctionRequest:
        return isOneOf(over<MFuncPropReq>(frame).getMessageCode(), {MFuncPropCommandReq, MFuncPropStateReadReq});
    case Kind::FunctionConfirmation:
        return over<MFuncPropCon>(frame).getMessageCode() == MFuncPropConfirmation;
    // HostSecurity, ResetOrObjectServer and Other land here: cemiToProperties names a protocol for
    // the first two, but this test never calls them valid.
    default:
        return false;
    }
}

void cemiToProperties(utility::PropertyCollection& target, const Buffer& frame) {
    // Defaults to "knx". It is written after the class's keys, so a class that throws leaves
    // "frame.protocol" unset.
    std::string protocol = KnxProtocol;
    const unsigned char code = frame.getByte(0);
    // For example, the single byte [0xF0] gives "message_code" 0xF0 and protocol "knx", while
    // [0xF0, 0x00] gives only protocol "kivo".
    const bool longerThanCode = frame.getSize() > 1;
    switch (kindOf(code)) {
    case Kind::RawFrame:
        over<Busmonitor>(frame).toProperties(target);
        break;
    case Kind::LData:
        over<LPDU>(frame).toProperties(target);
        break;
    case Kind::TransportData:
        over<Transport>(frame).toProperties(target);
        break;
    case Kind::PropertyWithData:
    case Kind::PropertyWithoutData:
        mPropToProperties(target, frame, code);
        break;
    case Kind::FunctionRequest:
        over<MFuncPropReq>(frame).toProperties(target);
        break;
    case Kind::FunctionConfirmation:
        over<MFuncPropCon>(frame).toProperties(target);
        break;
    case Kind::HostSecurity:
        // A one-byte 0xC0 or 0xC1 message gets no keys of its own, only protocol "knx".
        if (longerThanCode)
            protocol = HostSecurityProtocol;
        break;
    case Kind::ResetOrObjectServer:
        if (longerThanCode)
            protocol = ObjectServerProtocol;
        else
            target.setProperty("message_code", code);
        break;
    default:
        target.setProperty("message_code", code);
        break;
    }
    target.setProperty(keys::FrameProtocol, protocol);
}

// The default case covers 0xF5 and any other code the caller passes; each such code is described
// as a confirmation whose positive form has no data. 0xFB, by contrast, uses the form with data.
void mPropToProperties(utility::PropertyCollection& target, const Buffer& frame, unsigned char messageCode) {
    switch (messageCode) {
    case MPropReadReq:
        over<GenericMPropWithoutData>(frame).toProperties(target);
        break;
    case MPropWriteReq:
    case MPropInfoInd:
        over<GenericMPropWithData>(frame).toProperties(target);
        break;
    case MPropReadCon:
        describeConfirmation<GenericMPropWithData>(target, frame);
        break;
    default:
        describeConfirmation<GenericMPropWithoutData>(target, frame);
        break;
    }
}

}  // namespace vormek::frame::knx
