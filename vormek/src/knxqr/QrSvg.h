// The QR picture of an FDSK code (FdskCode.h) as an SVG 1.1 document: a white background and one
// black unit square per dark module. Used for the certificate of a module and by the FDSK converter.
#pragma once

#include <qrcodegen.hpp>

#include <string>

namespace vormek::knxqr {

// The QR code of the text (version 2, error correction level M, a border of one module) as SVG.
// mask is the QR mask pattern 0 to 7, or -1 to let the encoder choose. A text that does not fit
// version 2 raises qrcodegen::data_too_long; a text holding a NUL character raises
// std::invalid_argument.
std::string toSvg(const std::string& text, int mask);

// The SVG document of a QR code with a quiet zone of border modules. Raises std::domain_error for a
// negative border and std::overflow_error when the picture size would not fit an int.
std::string qrCodeToSvg(const qrcodegen::QrCode& qr, int border);

}  // namespace vormek::knxqr
