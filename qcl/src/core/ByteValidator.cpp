/*
 * Matches the text against one pattern of pairs; if that fails, it reshapes the text into pairs
 * and matches again.
 */
#include "core/ByteValidator.h"

#include <QRegularExpression>

namespace qcl {

namespace {

bool isPairs(const QString& input)
{
    static const QRegularExpression pairs(QStringLiteral("^([0-9A-F]{2}\\s){0,}[0-9A-F]{2}$"));
    return pairs.match(input).hasMatch();
}

}  // namespace

ByteValidator::ByteValidator() : QValidator(nullptr)
{
}

QValidator::State ByteValidator::validate(QString& input, int& position) const
{
    if (isPairs(input))
        return Acceptable;
    fixup(input);
    return isPairs(input) ? Acceptable : Invalid;
}

void ByteValidator::fixup(QString& input) const
{
    // For example, with a byte count of 2, "A B" loses its blank to become "AB", is padded to
    // "AB00" and is spread to "AB 00".
    input.remove(QLatin1Char(' '));
    const int digits = 2 * static_cast<int>(_byteCount);
    if (input.size() < digits)
        input.append(QString(digits - input.size(), QLatin1Char('0')));
    QString spread;
    spread.reserve(input.size() + input.size() / 2);
    for (int i = 0; i < input.size(); ++i) {
        if (i > 0 && i % 2 == 0)
            spread += QLatin1Char(' ');
        spread += input[i];
    }
    input = spread;
}

}  // namespace qcl
