// The bus monitor's filter panel and the detail editor of every filter kind.
#include "Screenshot.h"

#include "filter/AbstractDetailFilterView.h"
#include "filter/DetailFilterView.h"
#include "filter/FilterExpression.h"
#include "filter/FilterModel.h"
#include "filter/FilterView.h"
#include "utility/PropertyCollection.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTableView>

TALVO_SCREENSHOT(filter_view_and_editors)
{
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Filters"));
    QFont font = page->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);  // everything on the 1280 x 800 screen
    page->setFont(font);
    auto* layout = new QHBoxLayout(page);

    // The panel on the left gets its add-filter menu, then a built-in filter and two filters made
    // from one sample telegram.
    auto* view = new qcl::FilterView(page);
    view->createAddFilterMenu(true);
    qcl::Filters filters;
    // The built-in filter starts from a parsed expression; its settings then give it its type,
    // name and hide action, and leave it inactive.
    qcl::FilterPtr builtIn = qcl::parseFilterExpression("frame_format like l_ack");
    builtIn->settings().type = qcl::FilterTypeHideLinkAcks;
    builtIn->settings().name = "Hide KNX LL-ACKs";
    builtIn->settings().active = false;
    builtIn->settings().action = qcl::FilterActionHide;
    filters.add(builtIn);
    view->setFilters(filters);
    // createFilter gets these properties for the message code and destination filters below; 41 is
    // also the message code the custom expression tests.
    vormek::utility::PropertyCollection telegram;
    telegram.setProperty("destination", 2305);
    telegram.setProperty("control_field_2.destination_address_type", 1);
    telegram.setProperty("message_code", 41);
    view->createFilter(qcl::FilterTypeMessageCode, telegram, true);
    view->createFilter(qcl::FilterTypeDestination, telegram, false);
    // Model row 1 is the panel's second filter; its colour column is set by colour name.
    view->model()->setData(view->model()->index(1, qcl::FilterModel::ColumnColor), QStringLiteral("midnightblue"));
    layout->addWidget(view);

    // Every other editor, loaded as the detail area would load it.
    const std::vector<std::tuple<const char*, std::int32_t, const char*>> editors = {
        {"custom", qcl::FilterTypeCustom, "message_code == 41 and source like %x"},
        {"knx src", qcl::FilterTypeSource, "source not_in [4353, 4354]"},
        {"knx hop", qcl::FilterTypeHopCount, "control_field_2.hop_count in [6, 7]"},
        {"knx tpdu", qcl::FilterTypeTpdu, "tpdu.data_control_flag == 1 and tpdu.control_data == 2"},
        {"knx apci", qcl::FilterTypeApci, "apdu.apci in [0, 2]"},
        {"kivo service", qcl::FilterTypeKivoService, "sub_service not_in [1, 129]"},
        {"kivo start", qcl::FilterTypeKivoStartItem, "start_item in [1, 16]"},
        {"port", qcl::FilterTypeInterface, "port.id in [2]"},
    };
    auto* grid = new QGridLayout;
    int cell = 0;
    // Eight editors in three columns: cell 7, the last, lands in row 2, column 1, so the third row
    // holds only two.
    for (const auto& [title, type, expression] : editors) {
        auto* box = new QGroupBox(QString::fromLatin1(title), page);
        auto* boxLayout = new QHBoxLayout(box);
        // The factory picks the editor for the filter type and parents it to its group box; the
        // expression is then loaded into it.
        qcl::AbstractDetailFilterView* editor = qcl::DetailFilterView::createDetailView(box, type);
        editor->setExpression(expression);
        boxLayout->addWidget(editor);
        grid->addWidget(box, cell / 3, cell % 3);
        ++cell;
    }
    // Stretch 1 gives the grid whatever width the filter panel does not take.
    layout->addLayout(grid, 1);
    page->resize(1270, 790);  // the screenshot screen is 1280 x 800
    return page;
}
