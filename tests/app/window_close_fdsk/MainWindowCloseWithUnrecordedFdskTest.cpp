// Closing the main window while the table holds an FDSK whose certificate is on record nowhere (the
// FDSK written without a log folder): Export saves the certificate of the module that holds it, and
// then the window closes and the port manager shuts down. One test: the shutdown is for good.
#include "../support/WindowFixture.h"
#include "app/device/Certificate.h"
#include "core/KnxAddressSmallWidget.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

using MainWindowCloseWithUnrecordedFdsk = WindowFixture;

TEST_F(MainWindowCloseWithUnrecordedFdsk, ExportsTheCertificateThenCloses)
{
    makeWindow();
    openPort();
    window->show();
    child<qcl::IndividualAddressSmallWidget>("editIndividualAddress")->setAddress(Target);
    ConfigurationModel& model = window->model();
    model.setAuthorize(true, KivoModule::AccessKey);
    clickRead();
    const Bytes serial{0x00, 0xFA, 0x01, 0x02, 0x03, 0x05};
    const Bytes fdsk(16, 0x3C);
    model.setItemValue(static_cast<int>(model.device().rowOfItem(SerialNumberItem)), serial);
    model.setItemValue(static_cast<int>(model.device().rowOfItem(FdskItem)), fdsk);
    for (const char* name : {"Serial Number", "FDSK"})
        model.setWriteChecked(name, true);
    clickWrite();
    ASSERT_EQ(kivo->fdsk(), fdsk);
    // The bus's port goes first: the shutdown drops it from the manager without a word to the port
    // selections, which would then keep it past the fixture's bus until the process ends.
    qcl::MultiAccessPortManager::instance()->removeUserPorts();
    QSignalSpy shutdown(qcl::MultiAccessPortManager::instance(), &qcl::MultiAccessPortManager::startShutdown);
    QDir().mkpath(settingsFolder);
    const QString file = settingsFolder + "/certificate.svg";

    dialogs.answer(QMessageBox::Save);
    dialogs.answerFileName(file);
    EXPECT_TRUE(window->close());

    ASSERT_EQ(dialogs.dialogs().size(), 3u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Write log");
    EXPECT_EQ(dialogs.dialogs()[1].informativeText.toStdString(),
        "Closing the program drops it. Export its certificate first, or discard it?");
    EXPECT_EQ(dialogs.dialogs()[2].kind, "save");
    EXPECT_EQ(shutdown.size(), 1);
    Poco::FileInputStream in(file.toStdString());
    std::string svg;
    Poco::StreamCopier::copyToString(in, svg);
    EXPECT_EQ(svg, deriveCertificate(serial, fdsk).svg);
}

}  // namespace
}  // namespace talvo::test
