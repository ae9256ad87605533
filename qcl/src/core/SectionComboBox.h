// A combo box whose list is divided by bold, unselectable section headers and separators; the
// access-port dock lists its port types and ports in it. GUI thread only.
#pragma once

#include <QComboBox>

namespace qcl {

class SectionComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit SectionComboBox(QWidget* parent = nullptr);

    void addSection(const QString& text);
    void addSeparator();
    // Makes the first ordinary entry current; none: no current entry (-1).
    void selectFirstItem();
};

}  // namespace qcl
