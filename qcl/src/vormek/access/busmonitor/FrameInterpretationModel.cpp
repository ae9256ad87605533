/*
 * Provides the three-column tree model behind the frame view and the tree view that shows it.
 * rebuild clears the old tree and refills the root from a telegram's property collection inside
 * one model reset. The view owns its model and calls rebuild, then expands the new rows.
 */
#include "vormek/access/busmonitor/FrameInterpretationModel.h"

#include "core/ModelResetGuard.h"
#include "vormek/access/busmonitor/FrameInterpretationTree.h"

#include <QHeaderView>

namespace qcl {

FrameInterpretationModel::FrameInterpretationModel(QObject* parent) : AbstractTreeItemModel(parent) {}

FrameInterpretationModel::~FrameInterpretationModel() = default;

int FrameInterpretationModel::columnCount(const QModelIndex&) const
{
    return 3;
}

QVariant FrameInterpretationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return tr("Name");
    case 1:
    case 2: return tr("");
    default: return {};
    }
}

void FrameInterpretationModel::rebuild(const vormek::utility::PropertyCollection& collection)
{
    reset();
    // The guard calls endResetModel when the scope ends, also when buildFrameTree throws, so the
    // view is never left inside an unfinished reset and shows the rows built before the throw.
    beginResetModel();
    const ModelResetGuard guard([this] { endResetModel(); });
    buildFrameTree(collection, rootItem());
}

FrameInterpretationView::FrameInterpretationView(QWidget* parent)
    : QTreeView(parent), _model(new FrameInterpretationModel(this))
{
    setModel(_model);
    // Column widths in pixels for name, raw value and interpreted value.
    header()->resizeSection(0, 200);
    header()->resizeSection(1, 100);
    header()->resizeSection(2, 200);
}

FrameInterpretationView::~FrameInterpretationView() = default;

void FrameInterpretationView::setPropertyCollection(const vormek::utility::PropertyCollection& collection)
{
    // The destructor expands depth 0 and 1 on every exit from this method, including an exception
    // from rebuild, so the partly built rows are expanded too.
    struct ExpandOnExit {
        QTreeView* view;
        ~ExpandOnExit() { view->expandToDepth(1); }
    } expand{this};
    _model->rebuild(collection);
}

FrameInterpretationModel* FrameInterpretationView::interpretationModel() const
{
    return _model;
}

}  // namespace qcl
