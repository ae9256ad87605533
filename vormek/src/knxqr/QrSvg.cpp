/*
 * Encodes text as a QR symbol of fixed version 2 with medium error correction and draws it as an
 * SVG document. toSvg builds the segments, encodes them with the caller's mask and passes the
 * symbol to qrCodeToSvg with a one-module border. qrCodeToSvg checks the border, then writes the
 * header, a white background rectangle and a single black path with one unit square per dark
 * module.
 */
#include "knxqr/QrSvg.h"

#include <climits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace vormek::knxqr {

namespace {

constexpr int kVersion = 2;
constexpr int kBorder = 1;
constexpr long long kMaxBorder = 0x3FFFFFFF;

}  // namespace

std::string toSvg(const std::string& text, int mask)
{
    // The encoder reads a C string; a NUL would silently cut the text short.
    if (text.find('\0') != std::string::npos)
        throw std::invalid_argument("Text must not contain a NUL character");
    const std::vector<qrcodegen::QrSegment> segments = qrcodegen::QrSegment::makeSegments(text.c_str());
    // Minimum and maximum version are both 2, so every symbol is 25 by 25 modules; the false keeps
    // level M even when the data would leave room for a higher level.
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::MEDIUM,
                                                                   kVersion, kVersion, mask, false);
    return qrCodeToSvg(qr, kBorder);
}

std::string qrCodeToSvg(const qrcodegen::QrCode& qr, int border)
{
    if (border < 0)
        throw std::domain_error("Border must be non-negative");
    // Computed in long long so that size plus twice the border cannot overflow before it is
    // checked; version 2 with border 1 gives 25 + 2 = 27.
    const long long extent = static_cast<long long>(qr.getSize()) + 2LL * border;
    if (border > kMaxBorder || extent > INT_MAX)
        throw std::overflow_error("Border too large");

    std::ostringstream svg;
    // The classic locale prints numbers without grouping, so a coordinate of 1000 never becomes
    // "1,000" in the path data.
    svg.imbue(std::locale::classic());
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 " << extent << " " << extent
        << "\" stroke=\"none\">\n"
        << "\t<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n"
        << "\t<path d=\"";
    for (int y = 0; y < qr.getSize(); ++y) {
        for (int x = 0; x < qr.getSize(); ++x) {
            if (!qr.getModule(x, y))
                continue;
            if (x != 0 || y != 0)
                svg << " ";
            // Each dark module becomes a closed 1 by 1 square moved by the border; module (0,0)
            // with border 1 gives "M1,1h1v1h-1z".
            svg << "M" << x + border << "," << y + border << "h1v1h-1z";
        }
    }
    svg << "\" fill=\"#000000\"/>\n"
        << "</svg>\n";
    return svg.str();
}

}  // namespace vormek::knxqr
