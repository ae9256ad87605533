// FilterSql: a parsed filter tree as an SQL condition on the store's telegram_prop rows, for the
// SQLite store's re-apply and search. A telegram matches when its stored property texts satisfy the
// condition exactly as its property collection satisfies the filter in memory: integer leaves read
// the text through filter_integer, like leaves through filter_like (StoreConnection.h), text leaves
// compare bytes. Every key, text and number goes into the list of bound values, never into the
// SQL text. Pure functions.
#pragma once

#include "filter/Filter.h"

#include <QString>
#include <QVariantList>

#include <set>
#include <string>

namespace qcl {

struct SqlCondition {
    QString text;          // with positional placeholders
    QVariantList values;   // bound in order
};

// The SQL form of an operator code; throws "Expression Operator not supported" for another code.
QString sqlOperator(std::int32_t op);

// The condition one row of the property table (telegram_prop, or a table with its columns attr, val
// and telegram_id) must meet; for an and-chain, its telegram's other rows there too. Throws "Unable
// to generate filter subquery: Filter is not int or str" for a filter with no SQL form (a chain
// inside a chain).
SqlCondition filterCondition(const AbstractFilter& filter, const QString& table = QStringLiteral("telegram_prop"));

// The same condition whatever the filter's own active flag, as the search runs it: the search
// takes a filter anew from its expression text, in force.
SqlCondition expressionCondition(const AbstractFilter& filter, const QString& table = QStringLiteral("telegram_prop"));

// Adds the property keys that the filter's SQL form reads (those of its active leaves).
void filterKeys(const AbstractFilter& filter, std::set<std::string>& keys);

// "select telegram_id from <table> where <condition>".
SqlCondition filterSubquery(const AbstractFilter& filter, const QString& table = QStringLiteral("telegram_prop"));

}  // namespace qcl
