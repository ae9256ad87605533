// The compiled-in pictures under the names the widgets use.
#include "core/Resources.h"

#include <QFile>
#include <QImage>
#include <QMovie>

#include <gtest/gtest.h>

// Registers the resources twice over. It then checks that every listed picture loads as a PNG
// under both ":/images/" and ":images/", that the spinner GIF is animated, and that a name never
// registered is absent.
TEST(ResourcesTest, NamedPicturesLoadUnderBothPathForms)
{
    qcl::qInitResources();
    qcl::qInitResources2();
    qcl::qInitResources();  // a second registration changes nothing
    const char* names[] = {
        "knx_ip_tunn", "knx_ip_rout", "knx_ip_man", "knx_usb", "knx_usb_tp", "knx_usb_rf", "knx_usb_pl",
        "knx_kivo_usb", "knx_kivo_usb_tp", "knx_kivo_usb_rf", "knx_kivo_usb_pl", "knx_ft_12", "knx_kivo_ft_12",
        "knx_tiny", "knx_lls", "kivo_serial", "kivo_ip", "kivo_ip_secure", "user", "error", "magnifier", "cog",
        "delete", "copying_and_distribution", "connect", "disconnect", "add", "shield", "key_add", "key",
        "update", "bullet_add", "accept", "filter", "filter_reapply", "bullet_up", "bullet_down", "undo",
        "resultset_first", "resultset_previous", "resultset_next", "resultset_last", "bin", "save", "save_as",
        "tree_list", "text_area", "aero_arrow", "nodrop_16x16",
    };
    for (const char* name : names) {
        // A null QImage means the path did not resolve or the data did not decode, so each name is
        // checked under both path forms.
        EXPECT_FALSE(QImage(QStringLiteral(":/images/%1.png").arg(QLatin1String(name))).isNull()) << name;
        EXPECT_FALSE(QImage(QStringLiteral(":images/%1.png").arg(QLatin1String(name))).isNull()) << name;
    }
    // A valid movie with more than one frame shows that the spinner is an animation and not a
    // still picture.
    QMovie spinner(QStringLiteral(":/images/spinner.gif"));
    EXPECT_TRUE(spinner.isValid());
    EXPECT_GT(spinner.frameCount(), 1);
    // A picture outside the list must not exist, so the loads above are not passing merely because
    // any path resolves.
    EXPECT_FALSE(QFile::exists(QStringLiteral(":images/pcap.png")));
}
