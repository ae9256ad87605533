/*
 * Implements the base of the list editors. parseListExpression reads an expression back into its
 * list comparison. The constructor puts the match row at the top of the form layout.
 * listExpression passes the values and the match choice to the maker given by setFilterFactory, so
 * a subclass sets the maker before expression() is asked for. Each change of the match choice
 * emits modified().
 */
#include "filter/ListFilterView.h"

#include "filter/FilterExpression.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace qcl {

std::shared_ptr<InListFilterInt> parseListExpression(const std::string& expression)
{
    // Any exception from the parser gives null, and so does a result of another filter class, so
    // callers test only for null.
    try {
        return std::dynamic_pointer_cast<InListFilterInt>(parseFilterExpression(expression));
    } catch (...) {
        return nullptr;
    }
}

ListFilterView::ListFilterView(QWidget* parent, const char* formName, const char* layoutName)
    : AbstractDetailFilterView(parent), _formName(formName), _layout(new QVBoxLayout(this))
{
    _layout->setObjectName(QString::fromLatin1(layoutName));
    _layout->setContentsMargins(0, 0, 0, 0);
    setObjectName(QString::fromLatin1(formName));
    setWindowTitle(formText("Form"));
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    _radioMatch = new QRadioButton(formText("That match"), this);
    _radioMatch->setObjectName(QStringLiteral("radioButtonMatch"));
    _radioMatch->setChecked(true);
    _radioNoMatch = new QRadioButton(formText("That do not match"), this);
    _radioNoMatch->setObjectName(QStringLiteral("radioButtonNoMatch"));
    row->addWidget(_radioMatch);
    row->addWidget(_radioNoMatch);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    _layout->addLayout(row);
    // Only the match radio is connected, because switching between the two buttons toggles it
    // either way, which gives one signal per change of choice.
    connect(_radioMatch, &QRadioButton::toggled, this, &ListFilterView::on_radioButtonMatch_toggled);
}

void ListFilterView::setFilterFactory(ListFilterMaker maker)
{
    _maker = std::move(maker);
}

bool ListFilterView::isMatch() const
{
    return _radioMatch->isChecked();
}

void ListFilterView::on_radioButtonMatch_toggled(bool)
{
    emit modified();
}

std::string ListFilterView::listExpression(const FilterValueList& values) const
{
    return _maker(values, isMatch())->settings().expression;
}

void ListFilterView::showListOperator(const InListFilterInt& list)
{
    // Any operator other than FilterOperatorIn selects "That do not match". A change of choice
    // here also emits modified() through the toggled connection.
    if (list.getOperator() == FilterOperatorIn)
        _radioMatch->setChecked(true);
    else
        _radioNoMatch->setChecked(true);
}

QString ListFilterView::formText(const char* text) const
{
    // The form name is the translation context, so the texts match the translations made for the
    // form the subclass names.
    return QCoreApplication::translate(_formName, text);
}

}  // namespace qcl
