// KnxTpduFilterView: the detail editor of TPDU filters: eight choices of transport-layer frame
// kinds, each one fixed expression over the telegram's data/control flag, numbered flag and control
// code. Loading selects the choice whose expression equals the text byte for byte, else the first;
// only the user's clicks report a change. GUI thread only.
#pragma once

#include "filter/AbstractDetailFilterView.h"

#include <array>

class QRadioButton;

namespace qcl {

class KnxTpduFilterView : public AbstractDetailFilterView
{
    Q_OBJECT

public:
    static constexpr std::size_t ChoiceCount = 8;

    explicit KnxTpduFilterView(QWidget* parent = nullptr);

    void setExpression(const std::string& expression) override;
    // The checked choice's expression; empty when none is checked.
    std::string expression() const override;

    QRadioButton* choice(std::size_t index) const { return _choices.at(index); }
    // The expression of each choice, in the order shown.
    static const std::array<std::string, ChoiceCount>& choiceExpressions();

private:
    std::array<QRadioButton*, ChoiceCount> _choices{};
};

}  // namespace qcl
