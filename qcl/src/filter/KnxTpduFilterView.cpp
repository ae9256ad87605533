/*
 * Offers a fixed choice of transport-layer packet kinds as radio buttons, each tied to one fixed
 * expression. The Choices table drives the form: it holds each button's object name, translatable
 * text and expression. setExpression selects a button by an exact string match, and expression
 * returns the string of the checked button.
 */
#include "filter/KnxTpduFilterView.h"

#include <QCoreApplication>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace qcl {

namespace {

// One row of the form: the button's object name, its untranslated label and the expression it
// stands for.
struct TpduChoice {
    const char* objectName;
    const char* text;
    const char* expression;
};

// QT_TRANSLATE_NOOP only marks the labels for translation. They are translated in the constructor
// with the same context, "KnxTpduFilterView".
const TpduChoice Choices[KnxTpduFilterView::ChoiceCount] = {
    {"radioAllUnnumberedData", QT_TRANSLATE_NOOP("KnxTpduFilterView", "All unnumbered data packets"),
     "tpdu.data_control_flag == 0 and tpdu.numbered == 0"},
    {"radioAllNumberedData", QT_TRANSLATE_NOOP("KnxTpduFilterView", "All numbered data packets"),
     "tpdu.data_control_flag == 0 and tpdu.numbered == 1"},
    {"radioAllUnnumberedControl", QT_TRANSLATE_NOOP("KnxTpduFilterView", "All unnumbered control packets"),
     "tpdu.data_control_flag == 1 and tpdu.numbered == 0"},
    {"radioAllNumberedControl", QT_TRANSLATE_NOOP("KnxTpduFilterView", "All numbered control packets"),
     "tpdu.data_control_flag == 1 and tpdu.numbered == 1"},
    {"radioOpen", QT_TRANSLATE_NOOP("KnxTpduFilterView", "Open transport connection"),
     "tpdu.data_control_flag == 1 and tpdu.control_data == 0"},
    {"radioClose", QT_TRANSLATE_NOOP("KnxTpduFilterView", "Close transport connection"),
     "tpdu.data_control_flag == 1 and tpdu.control_data == 1"},
    {"radioAck", QT_TRANSLATE_NOOP("KnxTpduFilterView", "T-Ack"),
     "tpdu.data_control_flag == 1 and tpdu.control_data == 2"},
    {"radioNack", QT_TRANSLATE_NOOP("KnxTpduFilterView", "T-Nack"),
     "tpdu.data_control_flag == 1 and tpdu.control_data == 3"},
};

}  // namespace

const std::array<std::string, KnxTpduFilterView::ChoiceCount>& KnxTpduFilterView::choiceExpressions()
{
    // The strings are built once on first use; a function-local static is initialised only once,
    // even across threads.
    static const std::array<std::string, ChoiceCount> expressions = [] {
        std::array<std::string, ChoiceCount> result;
        for (std::size_t index = 0; index < ChoiceCount; ++index)
            result[index] = Choices[index].expression;
        return result;
    }();
    return expressions;
}

KnxTpduFilterView::KnxTpduFilterView(QWidget* parent) : AbstractDetailFilterView(parent)
{
    setObjectName(QStringLiteral("KnxTpduFilterView"));
    setWindowTitle(QCoreApplication::translate("KnxTpduFilterView", "Form"));
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    // The buttons share one parent, so Qt makes them auto-exclusive and at most one is checked.
    for (std::size_t index = 0; index < ChoiceCount; ++index) {
        auto* button = new QRadioButton(QCoreApplication::translate("KnxTpduFilterView", Choices[index].text), this);
        button->setObjectName(QString::fromLatin1(Choices[index].objectName));
        layout->addWidget(button);
        // Connected to clicked rather than toggled, so only a user's click marks the filter
        // modified. setChecked in setExpression does not.
        connect(button, &QRadioButton::clicked, this, &AbstractDetailFilterView::modified);
        _choices[index] = button;
    }
    // The expanding spacer keeps the buttons packed at the top.
    layout->addItem(new QSpacerItem(20, 34, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void KnxTpduFilterView::setExpression(const std::string& expression)
{
    const auto& expressions = choiceExpressions();
    // An expression that matches no choice selects the first choice. The match is exact, so a
    // different spacing also falls back to the first choice.
    std::size_t chosen = 0;
    for (std::size_t index = 0; index < ChoiceCount; ++index) {
        if (expressions[index] == expression) {
            chosen = index;
            break;
        }
    }
    _choices[chosen]->setChecked(true);
}

std::string KnxTpduFilterView::expression() const
{
    for (std::size_t index = 0; index < ChoiceCount; ++index) {
        if (_choices[index]->isChecked())
            return choiceExpressions()[index];
    }
    // Empty only while no button is checked, as after construction and before setExpression is
    // called.
    return std::string();
}

}  // namespace qcl
