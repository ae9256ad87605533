// An empty dialog that hosts one tool widget (the FDSK converter) and takes over its size policy and
// limits; it stays open while the widget refuses to close. GUI thread only.
#pragma once

#include <QDialog>

class QHBoxLayout;

namespace qcl {

class ToolDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ToolDialog(QWidget* parent = nullptr);

    // The previous widget leaves the layout (it is not deleted); null hosts nothing.
    void setWidget(QWidget* widget);
    QWidget* widget() const { return _widget; }

public slots:
    void done(int result) override;

private:
    QHBoxLayout* _layout;
    QWidget* _widget = nullptr;
};

}  // namespace qcl
