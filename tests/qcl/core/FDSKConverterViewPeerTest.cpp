// The converter's picture read back by an independent reader: the 120 x 120 view grabbed as it is
// shown, and the exported file rendered by rsvg-convert, both scanned by zbarimg.
#include "core/FDSKConverterView.h"
#include "core/HexLineEdit.h"

#include "knxqr/FdskCode.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/TestEnvironment.h"

#include <Poco/TemporaryFile.h>

#include <QPushButton>
#include <QSvgWidget>

#include <gtest/gtest.h>

#include <random>

using namespace qcl;

namespace {

// The fixture skips when either external reader is missing, so the suite still passes on machines
// without them.
class FDSKConverterViewPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!talvo::test::hasProgram("zbarimg"))
            GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
        if (!talvo::test::hasProgram("rsvg-convert"))
            GTEST_SKIP() << "rsvg-convert is not installed (package librsvg2-bin)";
    }

    std::string scan(const std::string& png)
    {
        // --raw prints only the decoded text, one line per code found, and -q drops the status
        // lines, so the expected output is the code followed by a newline.
        return talvo::test::runCommand("zbarimg --raw -q '" + png + "' 2>/dev/null").output;
    }

    // Random serial numbers and keys typed into the editors.
    std::vector<unsigned char> randomBytes(std::size_t count)
    {
        std::vector<unsigned char> bytes(count);
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(random() & 0xFF);
        return bytes;
    }

    // The fixed seed 17 gives the same random bytes on every run.
    std::mt19937 random{17};
    talvo::test::RecordingDialogs dialogs;
    FDSKConverterView view;
    // Members are initialised in declaration order, so the view exists before its editors are
    // looked up.
    HexLineEdit* serial = view.findChild<HexLineEdit*>(QStringLiteral("editSerialNumber"));
    HexLineEdit* fdsk = view.findChild<HexLineEdit*>(QStringLiteral("editFDSK"));
};

}  // namespace

TEST_F(FDSKConverterViewPeerTest, ShownPictureReadsBackAsTheCode)
{
    for (int i = 0; i < 10; ++i) {
        // Each round sets six serial bytes and sixteen key bytes; the expected code is computed
        // from what the editors hold afterwards.
        serial->setBytes(randomBytes(6));
        fdsk->setBytes(randomBytes(16));
        const std::string code = vormek::knxqr::encode(serial->bytes(), fdsk->bytes());
        Poco::TemporaryFile png;
        // The SVG widget is grabbed as it is drawn, so the displayed picture is read rather than
        // its source.
        ASSERT_TRUE(view.findChild<QSvgWidget*>(QStringLiteral("view"))->grab().save(QString::fromStdString(png.path()), "PNG"));
        EXPECT_EQ(scan(png.path()), code + "\n");
    }
}

TEST_F(FDSKConverterViewPeerTest, ExportedFileReadsBackAsTheCode)
{
    fdsk->setBytes(randomBytes(16));
    Poco::TemporaryFile svg;
    Poco::TemporaryFile png;
    dialogs.answerFileName(QString::fromStdString(svg.path()));
    view.findChild<QPushButton*>(QStringLiteral("buttonExport"))->click();
    // The export wrote the SVG to the answered path; rsvg-convert renders it at 270 x 270 so that
    // zbarimg has pixels to read.
    const auto rendered = talvo::test::runCommand("rsvg-convert -w 270 -h 270 -o '" + png.path() + "' '" + svg.path() + "'");
    ASSERT_EQ(rendered.exitCode, 0);
    EXPECT_EQ(scan(png.path()), vormek::knxqr::encode(serial->bytes(), fdsk->bytes()) + "\n");
}
