// SpinBox: a QSpinBox that shows and reads its value in decimal or, in hex mode, in hexadecimal
// (lower-case digits shown, either case typed). HexSpinBox starts in hex mode; the KNX address
// widgets use it for the whole 16-bit address. GUI thread only.
#pragma once

#include <QRegExpValidator>
#include <QSpinBox>

namespace qcl {

class SpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit SpinBox(QWidget* parent = nullptr);

    // 1 hexadecimal, any other value decimal; the value stays and is shown in the new base.
    void setHexMode(int mode);
    int hexMode() const { return _hexMode; }

protected:
    QValidator::State validate(QString& input, int& position) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;

private:
    int base() const { return _hexMode == 1 ? 16 : 10; }

    QRegExpValidator _validator;
    int _hexMode = 1;
};

class HexSpinBox : public SpinBox
{
    Q_OBJECT

public:
    explicit HexSpinBox(QWidget* parent = nullptr);
};

}  // namespace qcl
