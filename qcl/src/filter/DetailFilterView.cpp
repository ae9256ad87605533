/*
 * Hosts one editor at a time for the selected row of the FilterModel. setFilterRow builds an
 * editor for the row's type, loads the row's expression into it, replaces the old editor and only
 * then connects modified() to saveFilterExpression. Each save writes the editor's whole expression
 * into the row's Expression column through setData.
 */
#include "filter/DetailFilterView.h"

#include "filter/CustomFilterView.h"
#include "filter/EnumFilterView.h"
#include "filter/FilterModel.h"
#include "filter/KnxAddressFilterView.h"
#include "filter/KnxApciFilterView.h"
#include "filter/KnxHopCountFilterView.h"
#include "filter/KnxTpduFilterView.h"
#include "filter/NumbersFilterView.h"

#include <QHBoxLayout>

namespace qcl {

DetailFilterView::DetailFilterView(QWidget* parent) : QWidget(parent), _layout(new QHBoxLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
}

void DetailFilterView::setFilterModel(FilterModel* model)
{
    _model = model;
}

void DetailFilterView::setFilterRow(int row)
{
    _row = row;
    AbstractDetailFilterView* editor = nullptr;
    // The new editor is built and loaded before the old one is removed; a negative row or a
    // missing model only removes the old editor.
    if (row >= 0 && _model) {
        const FilterItem& item = _model->filterItem(row);
        editor = createDetailView(this, item.settings.type);
        // Loading happens before the connection below, so the modified() signals fired while
        // loading do not write back into the model.
        editor->setExpression(item.settings.expression);
    }
    if (_editor) {
        _layout->removeWidget(_editor);
        // Deleting the old editor also drops its connection to saveFilterExpression.
        delete _editor;
        _editor = nullptr;
    }
    if (editor) {
        _editor = editor;
        _layout->addWidget(editor);
        connect(editor, &AbstractDetailFilterView::modified, this, &DetailFilterView::saveFilterExpression);
    }
}

void DetailFilterView::saveFilterExpression()
{
    // Without an editor, without a model or with a negative row there is nowhere to write, so the
    // call does nothing.
    if (!_editor || !_model || _row < 0)
        return;
    // EditRole goes through the model's normal editing path, so the model sees the text as if the
    // user had edited the cell.
    _model->setData(_model->index(_row, FilterModel::ColumnExpression),
                    QString::fromStdString(_editor->expression()), Qt::EditRole);
}

void DetailFilterView::setTelegramProperties(vormek::utility::PropertyCollection& properties)
{
    if (_editor)
        _editor->setTelegramProperties(properties);
}

AbstractDetailFilterView* DetailFilterView::createDetailView(QWidget* parent, std::int32_t type)
{
    AbstractDetailFilterView* editor = nullptr;
    switch (type) {
    case FilterTypeMessageCode: editor = new KnxMessageCodeFilterView(parent); break;
    case FilterTypeSource: editor = new KnxSourceAddressFilterView(parent); break;
    case FilterTypeDestination: editor = new KnxDestinationAddressFilterView(parent); break;
    case FilterTypeHopCount: editor = new KnxHopCountFilterView(parent); break;
    case FilterTypeTpdu: editor = new KnxTpduFilterView(parent); break;
    case FilterTypeApci: editor = new KnxApciFilterView(parent); break;
    case FilterTypeKivoService: editor = new KivoServiceFilterView(parent); break;
    case FilterTypeKivoStartItem: editor = new KivoStartItemFilterView(parent); break;
    case FilterTypeKivoNumberOfItems: editor = new KivoNumberOfItemsFilterView(parent); break;
    case FilterTypeInterface: editor = new InterfaceFilterView(parent); break;
    default: editor = new CustomFilterView(parent); break;
    }
    // Built-in types are locked whichever editor the switch chose; the user can still view their
    // expressions.
    if (isInternalFilterType(type))
        editor->setReadOnly(true);
    return editor;
}

}  // namespace qcl
