// FrameInterpretationModel: the three-column tree model (name, raw value, interpreted value) of the
// fields of one telegram, and FrameInterpretationView, the tree view beside the bus monitor table
// that shows the selected telegram taken apart.
//
// The bus monitor page hands the selected telegram's property collection to the view's
// setPropertyCollection; the model rebuilds its tree from it (FrameInterpretationTree.h). A build
// that throws ends the model reset all the same and keeps the rows built up to the failure; the
// exception goes on to the page. GUI thread only.
#pragma once

#include "core/AbstractTreeItemModel.h"

#include <QTreeView>

namespace qcl {

class FrameInterpretationModel : public AbstractTreeItemModel {
    Q_OBJECT

public:
    explicit FrameInterpretationModel(QObject* parent = nullptr);
    ~FrameInterpretationModel() override;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A new tree from the telegram's collection; the exceptions of the build pass on.
    void rebuild(const vormek::utility::PropertyCollection& collection);
};

class FrameInterpretationView : public QTreeView {
    Q_OBJECT

public:
    explicit FrameInterpretationView(QWidget* parent = nullptr);
    ~FrameInterpretationView() override;

    // Shows the telegram's fields with the top rows and their children expanded; throws what the
    // build throws, after the rows built so far are shown.
    void setPropertyCollection(const vormek::utility::PropertyCollection& collection);

    FrameInterpretationModel* interpretationModel() const;

private:
    FrameInterpretationModel* _model;
};

}  // namespace qcl
