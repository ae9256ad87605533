// A spin box for the full unsigned 32-bit range, which QSpinBox cannot hold, shown and typed in
// decimal (mode 1), hexadecimal (2) or as a percentage of its range (4). A typed text becomes the
// value at once while keyboard tracking is on and the text is acceptable; otherwise it stays pending
// until editing finishes. In decimal and hexadecimal the text stays as typed, also when it is no
// number of the range: a keystroke is never dropped, so that the text shown is what was typed. A
// pending text that is no such number when editing finishes is refused rather than bent into
// another value: the value stays, the text shows it again, and refused() says why. ModedSpinBox puts
// a mode box beside it. GUI thread only.
#pragma once

#include <QAbstractSpinBox>

namespace qcl {

class UIntSpinBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    enum Mode : unsigned int
    {
        Decimal = 1,
        Hexadecimal = 2,
        Percent = 4,
    };

    explicit UIntSpinBox(QWidget* parent = nullptr);

    uint value() const { return _value; }
    uint minimum() const { return _minimum; }
    uint maximum() const { return _maximum; }
    uint singleStep() const { return _singleStep; }
    unsigned int mode() const { return _mode; }
    unsigned int modes() const { return _modes; }

    // The value is kept within the new bounds (reported when it moves); the other bound follows.
    void setMinimum(uint minimum);
    void setMaximum(uint maximum);
    void setSingleStep(uint step) { _singleStep = step; }
    // Shows the value in the mode's form; no signal.
    void setMode(unsigned int mode);
    void setModes(unsigned int modes) { _modes = modes; }

    QValidator::State validate(QString& input, int& position) const override;
    void stepBy(int steps) override;

signals:
    void valueChanged(uint value);
    // A typed text was not taken; the reason names it and the range.
    void refused(QString reason);

public slots:
    void setValue(uint value);
    void onTextChanged(QString text);
    void onEditingFinished();

protected:
    StepEnabled stepEnabled() const override;

private:
    void storeValue(uint value);
    void showValue();
    void updateToolTip();
    QString textFromValue(uint value) const;
    uint valueFromText(const QString& text) const;
    uint valueFromPercent(long long percent) const;
    // Why the decimal or hexadecimal text is no value of the range; empty when it is one, and in
    // the other modes.
    QString refusalOf(const QString& text) const;

    bool _textPending = false;
    bool _showing = false;
    uint _value = 0;
    uint _singleStep = 1;
    uint _minimum = 0;
    uint _maximum = 0xFFFFFFFF;
    unsigned int _mode = Decimal;
    unsigned int _modes = Decimal | Hexadecimal;
    QValidator* _percentValidator;
};

}  // namespace qcl
