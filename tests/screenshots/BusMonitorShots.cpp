// The bus monitor page with a few telegrams of a live capture: a group write seen in the
// busmonitor layer and in the link layer, a confirmation, a comment, the filter panel and the
// detail view of the selected telegram. And the page at the width it asks for at start, as the
// main window's dock shows it, with the filter panel open on a recording that has run long:
// telegram numbers of seven digits and a count of telegrams not recorded.
#include "Screenshot.h"
#include "SampleTelegrams.h"

#include "access/core/AccessPacket.h"
#include "connector/TagPacket.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/busmonitor/BusMonitorPage.h"
#include "vormek/access/busmonitor/SqliteRowStore.h"
#include "vormek/access/busmonitor/TelegramRow.h"
#include "vormek/access/busmonitor/TelegramView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>

#include <chrono>
#include <thread>

namespace {

using Bytes = std::vector<unsigned char>;

vormek::connector::PacketPtr telegram(const Bytes& cemi, const std::string& interfaceText)
{
    auto packet = std::make_shared<vormek::access::KnxPacket>(cemi);
    packet->setProtocol("knx");
    packet->setConnectorDescription(interfaceText);
    return packet;
}

}  // namespace

namespace talvo::screenshots {

void addSampleTelegrams(qcl::BusMonitorModel& model)
{
    const std::string busmonitor = "10.201.0.1 (0.0.2) knxd";
    const std::string link = "10.201.0.1 (0.0.3) knxd";
    model.addTelegram(std::make_shared<vormek::connector::TagPacket>("KNX bus connected", 0), 0);
    for (unsigned char value = 0; value < 3; ++value) {
        // L_Busmon.ind with status and time stamp around the TP1 frame 0.0.4 -> 1/2/1.
        Bytes frame = {0xBC, 0x00, 0x04, 0x0A, 0x01, 0xE1, 0x00, static_cast<unsigned char>(0x80 | value)};
        unsigned char check = 0xFF;
        for (unsigned char byte : frame)
            check ^= byte;
        frame.push_back(check);
        Bytes busmon = {0x2B, 0x07, 0x03, 0x01, 0x00, 0x04, 0x02, 0x12, static_cast<unsigned char>(0x34 + value)};
        busmon.insert(busmon.end(), frame.begin(), frame.end());
        model.addTelegram(telegram(busmon, busmonitor), 0);
        model.addTelegram(
            telegram({0x29, 0x00, 0xBC, 0xE0, 0x00, 0x04, 0x0A, 0x01, 0x01, 0x00, static_cast<unsigned char>(0x80 | value)},
                     link),
            0);
    }
    model.addTelegram(telegram({0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x02, 0x01, 0x00, 0x81}, link), 1);
    model.addTelegram(telegram({0x2E, 0x00, 0xBC, 0xE0, 0x00, 0x03, 0x0A, 0x02, 0x01, 0x00, 0x81}, link), 0);
    // The model's intake thread queues them; the caller's next run of the events inserts them all.
    while (model.intakeBacklog() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace talvo::screenshots

TALVO_SCREENSHOT(busmonitor_page)
{
    auto* page = new qcl::BusMonitorPage(true);
    page->newDocument();
    page->setSaveButtonsVisible(true);
    page->resize(1260, 760);
    qcl::BusMonitorModel* model = page->model();
    talvo::screenshots::addSampleTelegrams(*model);
    QApplication::processEvents();
    auto* view = page->findChild<qcl::TelegramView*>("logView");
    view->setCurrentIndex(model->index(1, qcl::BusMonitorModel::ColumnTelegram));
    page->findChild<QToolButton*>("buttonFilter")->setChecked(true);
    page->findChild<QToolButton*>("buttonDetailView")->setChecked(true);
    model->setModified(false);  // no save prompt when the program deletes it
    return page;
}

TALVO_SCREENSHOT(busmonitor_page_at_start_width)
{
    const QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("long.qtlg")).toStdString();
    {
        qcl::SqliteRowStore recording;
        recording.create();
        // The last one tagged in bold, as a filter may show it.
        qcl::FilterSettings plain;
        plain.active = false;
        qcl::FilterSettings bold;
        bold.color = "khaki";
        bold.font_style = qcl::FontStyleBold;
        const struct {
            int number;
            unsigned char value;
            const qcl::FilterSettings& settings;
        } rows[] = {{299999, 0x80, plain}, {1234567, 0x81, plain}, {9999999, 0x80, bold}};
        for (const auto& made : rows) {
            qcl::RowPtr row = qcl::makeDeliveredRow(
                telegram({0x29, 0x00, 0xBC, 0xE0, 0x00, 0x04, 0x0A, 0x01, 0x01, 0x00, made.value},
                         "10.201.0.1 (0.0.3) knxd"),
                0);
            qcl::markTelegramRow(*row, made.number, made.settings);
            recording.addRow(row);
        }
        recording.saveAs(path);
        recording.close();
    }
    auto* page = new qcl::BusMonitorPage;
    page->setSaveButtonsVisible(true);
    page->openFile(QString::fromStdString(path));
    page->findChild<QToolButton*>("buttonFilter")->setChecked(true);
    auto* filters = page->findChild<QAbstractItemView*>("filtersView");
    filters->setCurrentIndex(filters->model()->index(0, 0));
    emit page->model()->lostTelegramsChanged(1234567);
    page->resize(page->minimumSizeHint().width(), 700);
    return page;
}
