// The about box and the tool dialog.
#include "core/AboutDialog.h"
#include "core/FDSKConverterView.h"
#include "core/ToolDialog.h"

#include <Poco/TemporaryFile.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qcl;

TEST(AboutDialogTest, SizeVersionAndProgramInformation)
{
    // The version is set only while the dialog is built and is restored at once, so other tests
    // keep the version they had.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.2.1"));
    AboutDialog about;
    about.setText(QStringLiteral("Tool to config KNX device data."));
    QCoreApplication::setApplicationVersion(version);
    // The about box has fixed dimensions, and its minimum height equals its height.
    EXPECT_EQ(about.width(), 420);
    EXPECT_EQ(about.height(), 197);
    EXPECT_EQ(about.minimumHeight(), 197);
    // No context-help button in the title bar.
    EXPECT_FALSE(about.windowFlags() & Qt::WindowContextHelpButtonHint);
    // The build date is the compiler's ("Dec 14 2026"); the library and this test may be compiled on
    // different days, so only its form is checked.
    const QString versionText = about.findChild<QLabel*>(QStringLiteral("labelVersion"))->text();
    // The day field allows a leading space for single-digit days; if the match fails, the label's
    // text is printed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version: 2\\.2\\.1 \\([A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}\\)$"))
                    .match(versionText)
                    .hasMatch())
        << versionText.toStdString();
    const QString info = about.findChild<QLabel*>(QStringLiteral("labelProgramInfo"))->text();
    EXPECT_TRUE(info.contains(QStringLiteral("Tool to config KNX device data.")));
    EXPECT_TRUE(info.contains(QCoreApplication::applicationName()));
}

TEST(AboutDialogTest, LargeLogoIsFittedKeepingItsProportions)
{
    Poco::TemporaryFile file;
    // QPixmap::save picks the format from the .png suffix; the file is removed right after
    // setLogo, so the dialog must have loaded it by then.
    const QString path = QString::fromStdString(file.path() + ".png");
    QPixmap wide(200, 100);
    wide.fill(Qt::darkGreen);
    ASSERT_TRUE(wide.save(path));
    AboutDialog about;
    about.setLogo(path);
    QFile::remove(path);
    const QPixmap shown = about.findChild<QLabel*>(QStringLiteral("labelIcon"))->pixmap(Qt::ReturnByValue);
    // A 200 x 100 logo is scaled down to 80 x 40, keeping its 2:1 ratio.
    EXPECT_EQ(shown.size(), QSize(80, 40));
}

namespace {

// A tool that ignores every close event, used to see whether the dialog waits for its tool.
class StubbornWidget : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

TEST(ToolDialogTest, TakesOverTheToolsLimits)
{
    ToolDialog dialog;
    auto* converter = new FDSKConverterView(&dialog);
    dialog.setWidget(converter);
    // The dialog takes over the converter's minimum width of 450, so a resize to 300 cannot make
    // it narrower.
    EXPECT_EQ(dialog.minimumWidth(), 450);
    dialog.show();
    dialog.resize(300, 300);
    EXPECT_GE(dialog.width(), 450);
    QPushButton fixed(QStringLiteral("Fixed"));
    fixed.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    // With a fixed size policy, the dialog's maximum size becomes the button's size hint.
    dialog.setWidget(&fixed);
    EXPECT_EQ(dialog.maximumWidth(), fixed.sizeHint().width());
    EXPECT_EQ(dialog.maximumHeight(), fixed.sizeHint().height());
    EXPECT_EQ(converter->parentWidget(), &dialog);  // replaced, not deleted
    dialog.setWidget(nullptr);
}

TEST(ToolDialogTest, StaysOpenWhileTheToolRefusesToClose)
{
    ToolDialog dialog;
    auto* stubborn = new StubbornWidget;
    dialog.setWidget(stubborn);
    dialog.show();
    // done goes through the tool's close event; the stubborn tool ignores it, so the dialog stays
    // visible.
    dialog.done(QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    dialog.setWidget(nullptr);
    delete stubborn;
    // Once the tool has been taken out, done closes the dialog and keeps the given result.
    dialog.done(QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
