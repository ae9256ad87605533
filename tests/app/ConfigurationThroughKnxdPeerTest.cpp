// Reading and writing a module end to end through a real KNXnet/IP server: the tool's tunnelling
// port and the simulated module are two tunnel clients of one knxd. The port is a user port of the
// port manager, opened there, and the model takes it as the open port, as the program does. The certificate picture of the
// written module is rendered and scanned by outside tools, which must find the module's code.
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "app/ConfigurationModel.h"
#include "app/device/ValueGenerators.h"
#include "knxqr/FdskCode.h"
#include "support/Knxd.h"
#include "support/LogCapture.h"
#include "support/SecretSpellings.h"
#include "support/device/KivoModule.h"
#include "support/device/KnxdModule.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace talvo::test {
namespace {

// The process-wide manager scans nothing here and is shut down before the application object goes.
qcl::MultiAccessPortManager& portManager()
{
    static qcl::MultiAccessPortManager* manager = [] {
        class ShutdownAtEnd : public ::testing::Environment
        {
        public:
            void TearDown() override { qcl::MultiAccessPortManager::instance()->shutdown(); }
        };
        auto* instance = qcl::MultiAccessPortManager::instance();
        for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
            instance->disablePortType(type);
        ::testing::AddGlobalTestEnvironment(new ShutdownAtEnd);
        return instance;
    }();
    return *manager;
}

// What the QR code scanner reads from the picture (rendered to PNG first).
std::string scanQrCode(const std::string& svgPath)
{
    const std::string png = svgPath + ".png";
    if (std::system(("rsvg-convert -w 400 -b white -o '" + png + "' '" + svgPath + "'").c_str()) != 0)
        return "rendering failed";
    std::string text;
    if (FILE* scan = ::popen(("zbarimg --quiet --raw '" + png + "'").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, scan))
            text += buffer;
        ::pclose(scan);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

struct Profile
{
    const char* name;
    KivoProfile profile;
    unsigned short productionVersion;
};

class ConfigurationThroughKnxd : public ::testing::TestWithParam<Profile>
{
protected:
    void SetUp() override
    {
        if (const std::string reason = Knxd::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        knxd = std::make_unique<Knxd>();
        kivo = std::make_unique<KivoModule>(module, GetParam().profile, GetParam().productionVersion);
        attachment = std::make_unique<KnxdModule>(module, knxd->address(), knxd->port());
        port = std::make_shared<vormek::access::TunnelingPort>();
        port->setIpAddress(knxd->address());
        port->setServerPort(knxd->port());
        port->setProperty(vormek::access::keys::NetworkInterface, knxd->address());
        portId = portManager().addUserPort(ConnectorPtr(port));
        portManager().open(portId);
        ASSERT_TRUE(portManager().isOpen(portId));
        folder = Poco::Path(Poco::Path::temp()).pushDirectory(Poco::TemporaryFile::tempName()).toString();
        Poco::TemporaryFile::registerForDeletion(folder);
    }

    void TearDown() override
    {
        if (port) {
            portManager().close(portId);
            portManager().removeUserPort(portId);
        }
        attachment.reset();
    }

    // Made before the threads of the module, knxd and the port start, and gone after them.
    LogCapture capture{LogCapture::EveryLogger{}};
    SimulatedModule module{0x1105};
    std::unique_ptr<Knxd> knxd;
    std::unique_ptr<KivoModule> kivo;
    std::unique_ptr<KnxdModule> attachment;
    std::shared_ptr<vormek::access::TunnelingPort> port;
    int portId = 0;
    std::string folder;
};

TEST_P(ConfigurationThroughKnxd, ModuleHoldsWhatWasWrittenAndItsCertificateScans)
{
    const Bytes serial{0x00, 0xFA, 0x0A, 0x0B, 0x0C, 0x0D};
    const Bytes data{0x21, 0x22, 0x23, 0x24};
    const Bytes fdsk = generateRandom(16);
    const bool production = GetParam().productionVersion >= 0x0800;

    ConfigurationModel model;
    model.setIndividualAddress(attachment->address());
    model.setAuthorize(!production, KivoModule::AccessKey);
    model.setAuthorizeKeyOemProd(KivoModule::OemKey);
    model.readConfiguration();
    const auto& items = model.device().getItems();
    for (std::size_t row = 0; row < items.size(); ++row) {
        const std::string name = items[row].name;
        const Bytes value = name == "Serial Number" ? serial
            : name == "Manufacturer Data"           ? data
            : name == "FDSK"                        ? fdsk
            : name == "FDSK write lock state"       ? Bytes{0x01}
                                                    : Bytes{};
        if (!value.empty()) {
            model.setItemValue(static_cast<int>(row), value);
            model.setWriteChecked(name, true);
        }
    }
    const Bytes newOemKey(16, 0x42);
    if (production)
        model.setNewKeyOemProd(true, newOemKey);
    else
        model.setNewKey(true, 0x6E5D4C3B);

    model.writeConfiguration(model.selectedItems(), folder);
    model.setAuthorize(!production, 0x6E5D4C3B);
    model.setAuthorizeKeyOemProd(newOemKey);
    model.readConfiguration();

    EXPECT_EQ(kivo->deviceData(11), serial);
    EXPECT_EQ(kivo->deviceData(19), data);
    EXPECT_EQ(kivo->fdsk(), fdsk);
    EXPECT_EQ(model.device().itemById(SerialNumberItem).value, serial);
    if (production) {
        EXPECT_EQ(kivo->oemKey(), newOemKey);
    } else {
        EXPECT_TRUE(kivo->locked());
        EXPECT_EQ(model.device().itemById(FdskLockStateItem).value, Bytes{0x01});
        EXPECT_EQ(module.getKey(1), 0x6E5D4C3Bu);
    }

    std::vector<std::string> files;
    Poco::File(folder + "/images").list(files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(scanQrCode(folder + "/images/" + files[0]), vormek::knxqr::encode(serial, fdsk));

    // Every telegram went through the tunnel's dumps: none shows a key or the FDSK.
    const std::vector<std::string> lines = capture.texts();
    EXPECT_FALSE(lines.empty());
    for (const Bytes& key : {fdsk, KivoModule::OemKey, newOemKey, keyBytes(KivoModule::AccessKey), keyBytes(0x6E5D4C3B)})
        for (const std::string& secret : secretSpellings(key))
            for (const std::string& line : lines)
                EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
}

// The caption of a certificate that may have been written leaves its QR code as the scanner reads it:
// the module's code.
TEST(CertificatePicture, OneThatMayHaveBeenWrittenScansAsTheModulesCode)
{
    const Bytes serial{0x00, 0xFA, 0x0A, 0x0B, 0x0C, 0x0E};
    const Bytes fdsk = generateRandom(16);
    const std::string folder = Poco::Path(Poco::Path::temp()).pushDirectory(Poco::TemporaryFile::tempName()).toString();
    Poco::TemporaryFile::registerForDeletion(folder);
    const Certificate certificate = deriveCertificate(serial, fdsk, CertificateOutcome::MayHaveBeenWritten);
    ASSERT_NE(certificate.svg.find("may have been written"), std::string::npos);
    const std::string path = writeCertificateFile(
        folder, serial, certificate.svg, std::time(nullptr), CertificateOutcome::MayHaveBeenWritten);
    EXPECT_EQ(scanQrCode(path), vormek::knxqr::encode(serial, fdsk));
}

INSTANTIATE_TEST_SUITE_P(Modules, ConfigurationThroughKnxd,
    ::testing::Values(Profile{"Module5A0", KivoProfile::Module5A0, 0},
        Profile{"Module5B01", KivoProfile::Module5B01, 0x0800}),
    [](const ::testing::TestParamInfo<Profile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvo::test
