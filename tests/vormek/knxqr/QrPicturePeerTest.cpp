// The QR picture read back by an independent reader: rsvg-convert renders the SVG, zbarimg scans it.
#include "knxqr/FdskCode.h"
#include "knxqr/QrSvg.h"

#include "support/FdskSamples.h"
#include "support/TestEnvironment.h"

#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace vormek::knxqr;
using talvo::test::knxqr::fdskSamples;
using talvo::test::knxqr::fromHex;

namespace {

// Every test renders a document and scans it back, and is skipped rather than failed when either
// program is missing.
class QrPicturePeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!talvo::test::hasProgram("rsvg-convert"))
            GTEST_SKIP() << "rsvg-convert is not installed (package librsvg2-bin)";
        if (!talvo::test::hasProgram("zbarimg"))
            GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
    }

    // Renders the document at ten pixels per module and returns what zbarimg reads from it.
    std::string readBack(const std::string& svg)
    {
        // Both files are removed when these objects go out of scope at the end of the call.
        Poco::TemporaryFile svgFile;
        Poco::TemporaryFile pngFile;
        // The temporary stream is flushed and closed at the end of this statement, before the
        // command reads the file.
        std::ofstream(svgFile.path(), std::ios::binary) << svg;
        // 270 pixels are ten per module for a version-2 symbol: 25 modules plus one border module
        // on each side give 27. The && runs zbarimg only after a successful render, and either
        // failure shows in the exit code. Paths are single-quoted for the shell.
        const auto result = talvo::test::runCommand("rsvg-convert -w 270 -h 270 -o '" + pngFile.path() + "' '" +
                                                    svgFile.path() + "' && zbarimg --raw -q '" + pngFile.path() +
                                                    "' 2>/dev/null");
        EXPECT_EQ(result.exitCode, 0);
        return result.output;
    }
};

}  // namespace

TEST_F(QrPicturePeerTest, PictureOfEveryCodeReadsBackAsTheCode)
{
    for (const auto& sample : fdskSamples()) {
        const std::string code = encode(fromHex(sample.serialHex), fromHex(sample.fdskHex));
        // zbarimg --raw prints the decoded text followed by a newline, hence code + "\n"; -1 lets
        // toSvg choose the mask itself.
        EXPECT_EQ(readBack(toSvg(code, -1)), code + "\n");
    }
}

TEST_F(QrPicturePeerTest, EveryMaskPatternReadsBack)
{
    const std::string code = fdskSamples()[3].code;
    // Masks 0 to 7 are every mask the QR standard defines, and each must still give a picture that
    // scans.
    for (int mask = 0; mask < 8; ++mask)
        EXPECT_EQ(readBack(toSvg(code, mask)), code + "\n") << "mask " << mask;
}

TEST_F(QrPicturePeerTest, FixtureDocumentReadsBack)
{
    std::ifstream in(talvo::test::sourcePath("tests/fixtures/knxqr/fdsk-code.svg"), std::ios::binary);
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(readBack(svg), fdskSamples()[2].code + "\n");
}
