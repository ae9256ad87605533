// The validator of the hex line edit (HexLineEdit.h): accepts upper-case hex pairs separated by single
// white-space characters and otherwise fixes the text up into pairs padded with zeros up to the byte
// count. The edit holds it by value and keeps its byte count in step. GUI thread only.
#pragma once

#include <QValidator>

namespace qcl {

class ByteValidator : public QValidator
{
public:
    ByteValidator();

    void setByteCount(unsigned short byteCount) { _byteCount = byteCount; }
    unsigned short byteCount() const { return _byteCount; }

    // Acceptable when the input is made of pairs; otherwise runs fixup on the input (in place) and
    // tries again: Acceptable or Invalid, never Intermediate.
    State validate(QString& input, int& position) const override;
    // Removes blanks, pads with "0" to two digits per byte and spreads the characters over pairs
    // separated by one blank. Characters are neither tested nor changed, a longer input is not cut.
    void fixup(QString& input) const override;

private:
    unsigned short _byteCount = 2;
};

}  // namespace qcl
