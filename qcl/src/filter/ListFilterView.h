// ListFilterView: the common ground of the detail editors that edit a list of values: the choice
// "That match" (operator in) or "That do not match" (not_in), the maker that turns the list and the
// choice into the filter over the editor's key, and the reading of a single list comparison back
// from an expression, whatever its key. Subclasses supply the list widgets. GUI thread only.
#pragma once

#include "filter/AbstractDetailFilterView.h"
#include "filter/FilterKinds.h"

#include <functional>
#include <memory>

class QRadioButton;
class QVBoxLayout;

namespace qcl {

class InListFilterInt;

// Makes the list filter (in when match, not_in otherwise) of one kind.
using ListFilterMaker = std::function<FilterPtr(const FilterValueList& values, bool match)>;

// The list comparison an expression consists of, or null for any other expression or a parse error.
std::shared_ptr<InListFilterInt> parseListExpression(const std::string& expression);

class ListFilterView : public AbstractDetailFilterView
{
    Q_OBJECT

public:
    // Builds the form's vertical layout (no margins) with the match row, translated in the form's
    // context, at its top.
    ListFilterView(QWidget* parent, const char* formName, const char* layoutName);

    void setFilterFactory(ListFilterMaker maker);
    bool isMatch() const;

    QRadioButton* radioButtonMatch() const { return _radioMatch; }
    QRadioButton* radioButtonNoMatch() const { return _radioNoMatch; }

public slots:
    void on_radioButtonMatch_toggled(bool checked);

protected:
    QVBoxLayout* formLayout() const { return _layout; }
    // The maker's expression for the values and the current match choice.
    std::string listExpression(const FilterValueList& values) const;
    // Sets the match choice by the list's operator.
    void showListOperator(const InListFilterInt& list);
    // The form's text in the form's translation context.
    QString formText(const char* text) const;

private:
    const char* _formName;
    QVBoxLayout* _layout;
    QRadioButton* _radioMatch;
    QRadioButton* _radioNoMatch;
    ListFilterMaker _maker;
};

}  // namespace qcl
