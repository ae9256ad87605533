/*
 * Checks the SVG text that qrCodeToSvg and toSvg write. The tests compare the exact six-line
 * document for an FDSK code with a fixture file. They check that the path draws exactly the dark
 * modules, offset by the border, and that a bad border, text or mask raises its exception.
 * squaresOf parses the path line back into module coordinates, so the drawing can be compared with
 * the QrCode's own getModule answers.
 */
#include "knxqr/FdskCode.h"
#include "knxqr/QrSvg.h"

#include "support/FdskSamples.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace vormek::knxqr;
using talvo::test::knxqr::fdskSamples;

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    // getline yields no empty last line after a trailing newline, so a six-line document ending in
    // a newline gives six entries.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The path data of a document, read back into the set of (x, y) squares it draws.
std::set<std::pair<int, int>> squaresOf(const std::string& svg)
{
    // Index 4 is the path line of the six-line layout checked in DocumentOfAnFdskCode; at() throws
    // if the document is shorter.
    const std::string pathLine = linesOf(svg).at(4);
    const std::string prefix = "\t<path d=\"";
    const std::string suffix = "\" fill=\"#000000\"/>";
    EXPECT_EQ(pathLine.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(pathLine.compare(pathLine.size() - suffix.size(), suffix.size(), suffix), 0);
    const std::string d = pathLine.substr(prefix.size(), pathLine.size() - prefix.size() - suffix.size());

    std::set<std::pair<int, int>> squares;
    // Each entry is one unit square: it moves to the module's corner, goes right, down and left,
    // then closes.
    const std::regex entry("M(\\d+),(\\d+)h1v1h-1z");
    std::istringstream words(d);
    // Entries are separated by single spaces.
    for (std::string word; std::getline(words, word, ' ');) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(word, m, entry)) << "entry '" << word << "'";
        squares.emplace(std::stoi(m[1]), std::stoi(m[2]));
    }
    return squares;
}

}  // namespace

TEST(QrSvgTest, DocumentOfAnFdskCode)
{
    const std::string svg = toSvg(fdskSamples()[2].code, -1);
    const auto lines = linesOf(svg);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(svg.back(), '\n');
    EXPECT_EQ(lines[0], R"(<?xml version="1.0" encoding="UTF-8"?>)");
    EXPECT_EQ(lines[1],
              R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">)");
    EXPECT_EQ(lines[2], R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" viewBox="0 0 27 27" stroke="none">)");
    EXPECT_EQ(lines[3], "\t<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>");
    // The top-left finder pattern is dark: the first entry is the module at 0,0 drawn at 1,1.
    EXPECT_EQ(lines[4].rfind("\t<path d=\"M1,1h1v1h-1z M2,1h1v1h-1z", 0), 0u);
    EXPECT_EQ(lines[5], "</svg>");

    // Version 2, level M, automatic mask, no raised level: the document as the code has to look.
    EXPECT_EQ(svg, readFile(talvo::test::sourcePath("tests/fixtures/knxqr/fdsk-code.svg")));
}

TEST(QrSvgTest, PathDrawsEveryDarkModuleInsideTheBorder)
{
    const auto qr = qrcodegen::QrCode::encodeText("TALVO", qrcodegen::QrCode::Ecc::LOW);
    // Each border shifts every square by the border and widens the view box to size + 2 × border;
    // with border 4, a symbol of size n gets an extent of n + 8.
    for (int border : {0, 1, 4}) {
        SCOPED_TRACE(border);
        const std::string svg = qrCodeToSvg(qr, border);
        const int extent = qr.getSize() + 2 * border;
        EXPECT_NE(svg.find("viewBox=\"0 0 " + std::to_string(extent) + " " + std::to_string(extent) + "\""),
                  std::string::npos);

        std::set<std::pair<int, int>> dark;
        for (int y = 0; y < qr.getSize(); ++y)
            for (int x = 0; x < qr.getSize(); ++x)
                if (qr.getModule(x, y))
                    dark.emplace(x + border, y + border);
        EXPECT_EQ(squaresOf(svg), dark);
    }
}

TEST(QrSvgTest, ErrorsOfBorderAndText)
{
    const auto qr = qrcodegen::QrCode::encodeText("TALVO", qrcodegen::QrCode::Ecc::LOW);
    try {
        qrCodeToSvg(qr, -1);
        ADD_FAILURE() << "no error";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "Border must be non-negative");
    }
    // Each of these makes size + 2 × border pass INT_MAX. Even 0x3FFFFFFF doubles to 0x7FFFFFFE,
    // which is INT_MAX − 1, and a QR symbol is at least 21 modules wide.
    for (int border : {0x40000000, 0x3FFFFFFF, INT_MAX}) {
        try {
            qrCodeToSvg(qr, border);
            ADD_FAILURE() << "no error for " << border;
        } catch (const std::overflow_error& e) {
            EXPECT_STREQ(e.what(), "Border too large");
        }
    }

    const auto& sample = fdskSamples()[2];
    // The human form does not fit version 2 at level M.
    EXPECT_THROW(toSvg(toHumanReadable(sample.code, '-'), -1), qrcodegen::data_too_long);
    EXPECT_THROW(toSvg(sample.code, 8), std::logic_error);  // mask out of range
    // The explicit length 5 keeps the embedded NUL in the string, and such a text is refused with
    // std::invalid_argument.
    EXPECT_THROW(toSvg(std::string("AB\0CD", 5), -1), std::invalid_argument);
}
