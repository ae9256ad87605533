// Views of one 64-byte HID report of a KNX USB interface. Every report has a 3-byte report header
// (report id, sequence number and packet type, data length); the first report of a transfer
// carries the 8-byte transfer protocol header (version, header length, body length, protocol id,
// EMI id, manufacturer code) before its body bytes. HIDReportFrame reads any report,
// HIDReportFrameStart a first report, HIDReportFramePartial a following one. The frames only read
// and write bytes; HIDTransfer.h splits and joins whole transfers.
#pragma once

#include "frame/AbstractProtocolFrame.h"

#include <string>

namespace vormek::frame::usb {

// Report layout.
constexpr std::size_t ReportSize = 64;
constexpr unsigned char ReportId = 1;
constexpr std::size_t ReportHeaderSize = 3;
constexpr std::size_t TransferHeaderSize = 8;
constexpr std::size_t StartBodyOffset = ReportHeaderSize + TransferHeaderSize;
constexpr std::size_t StartBodyCapacity = ReportSize - StartBodyOffset;      // 53
constexpr std::size_t PartialBodyCapacity = ReportSize - ReportHeaderSize;   // 61

// Packet types: bit 0 start, bit 1 end, bit 2 partial.
enum PacketType : unsigned char {
    SinglePacket = 3,
    MiddlePacket = 4,
    FirstPacket = 5,
    LastPacket = 6,
};

// Protocol ids of the transfer protocol header.
enum ProtocolId : unsigned char {
    KnxTunnel = 1,
    DeviceFeatureService = 0x0F,
};

// "frame.protocol" of the HID report frames.
inline const std::string ProtocolName = "usb";

class HIDReportFrame : public AbstractProtocolFrame {
public:
    // An owning report of 64 zero bytes with report id 1.
    HIDReportFrame();
    // BufferTooSmallException below 64 bytes; longer buffers keep their size.
    HIDReportFrame(unsigned char* data, std::size_t length, bool view);

    unsigned char getReportId() const;
    unsigned char getSequenceNumber() const;
    unsigned char getPacketType() const;
    unsigned char getDataLength() const;
    // Each setter changes only its own bits.
    void setSequenceNumber(unsigned char number);
    void setPacketType(unsigned char type);
    void setDataLength(unsigned char length);

    void toProperties(utility::PropertyCollection& properties) const override;
    // Writes the report id 1.
    void init() override;
};

class HIDReportFrameStart : public AbstractProtocolFrame {
public:
    // An owning report of 64 zero bytes with report id 1.
    HIDReportFrameStart();
    // BufferTooSmallException below 64 bytes; longer buffers keep their size.
    HIDReportFrameStart(unsigned char* data, std::size_t length, bool view);

    unsigned char getReportId() const;
    unsigned char getSequenceNumber() const;
    unsigned char getPacketType() const;
    unsigned char getDataLength() const;
    void setSequenceNumber(unsigned char number);
    void setPacketType(unsigned char type);
    void setDataLength(unsigned char length);

    unsigned char getProtocolVersion() const;
    void setProtocolVersion(unsigned char version);
    unsigned char getHeaderLength() const;
    void setHeaderLength(unsigned char length);
    unsigned short getBodyLength() const;
    void setBodyLength(unsigned short length);
    unsigned char getProtocolId() const;
    void setProtocolId(unsigned char protocolId);
    unsigned char getEmiId() const;
    void setEmiId(unsigned char emiId);
    unsigned short getManufacturerCode() const;
    void setManufacturerCode(unsigned short code);

    // A view of bytes 11-63 (53 bytes); writing through it writes the report.
    Buffer getBody() const;

    void toProperties(utility::PropertyCollection& properties) const override;
    // Writes the report id 1.
    void init() override;
};

class HIDReportFramePartial : public AbstractProtocolFrame {
public:
    // BufferTooSmallException below 64 bytes; longer buffers keep their size.
    HIDReportFramePartial(unsigned char* data, std::size_t length, bool view);

    // A view of bytes 3-63 (61 bytes); writing through it writes the report.
    Buffer getBody() const;

    void toProperties(utility::PropertyCollection& properties) const override;
    // Writes the report id 1.
    void init() override;
};

}  // namespace vormek::frame::usb
