// Conversion between bytes and their hex text: every byte as two upper-case hex digits followed by
// the separator (also after the last byte), and back from such a text. The configuration table,
// its delegate and the editors use it; the hex line edit (HexLineEdit.h) shows the same pairs. No
// state; callable from any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace qcl {

// A non-empty separator is a set of delimiter characters: the text is split at each of them, empty
// pieces are dropped, white space around a piece is trimmed, and each piece is read as a hex number
// (optionally with 0x or 0X) of which the low 8 bits make one byte. An empty separator reads a plain
// run of hex-digit pairs. Anything unreadable throws Poco::Exception "Could not convert hex string to
// vector" (code 0); no partial result is returned.
std::vector<unsigned char> hexToBytes(const std::string& text, const std::string& separator);
QByteArray hexToByteArray(const QString& text, const QString& separator);

std::string bytesToHex(const std::vector<unsigned char>& bytes, const std::string& separator);
QString byteArrayToHex(const QByteArray& bytes, const QString& separator);

std::vector<unsigned char> byteArrayToBytes(const QByteArray& bytes);
QByteArray bytesToByteArray(const std::vector<unsigned char>& bytes);

}  // namespace qcl
