// The editor of unsigned-integer properties: a UIntSpinBox with a mode box beside it offering the
// spin box's modes ("Dec", "Hex", "%"). Reports the value as an unsigned-int QVariant, every mode
// choice, and every typed text the spin box refused, with the reason. GUI thread only.
#pragma once

#include <QVariant>
#include <QWidget>

class QComboBox;

namespace qcl {

class UIntSpinBox;

class ModedSpinBox : public QWidget
{
    Q_OBJECT

public:
    explicit ModedSpinBox(QWidget* parent = nullptr);

    uint value() const;
    void setMinimum(uint minimum);
    void setMaximum(uint maximum);
    // A negative step is ignored.
    void setSingleStep(int step);
    // A mode the box does not offer changes nothing.
    void setMode(unsigned int mode);
    void setModes(unsigned int modes);
    void setReadOnly(bool readOnly);
    void setKeyboardTracking(bool tracking);

    UIntSpinBox* spinBox() const { return _spinBox; }
    QComboBox* modeBox() const { return _modeBox; }

signals:
    void valueChanged(QVariant value);
    void modeChanged(uint mode);
    void refused(QString reason);

public slots:
    void setValue(uint newValue);
    void onModeChanged(int index);
    void onValueChanged(uint value);

private:
    void fillModeBox();

    UIntSpinBox* _spinBox;
    QComboBox* _modeBox;
};

}  // namespace qcl
