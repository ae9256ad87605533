/*
 * Turns a filter tree into an SQL condition with positional ? marks and the values to bind to them
 * in order, for a table of property rows with the columns telegram_id, attr and val. Comparisons
 * test one attr and its val, And and Or chains join them, and an inactive filter becomes the
 * always-false "(0)". The database connection must provide filter_integer and filter_like, and
 * unsupported operators or filter kinds throw Poco::Exception.
 */
#include "vormek/access/busmonitor/FilterSql.h"

#include <Poco/Exception.h>
#include <QStringList>

namespace qcl {

namespace {

const QString Never = QStringLiteral("(0)");

// 3 gives "?, ?, ?"; 0 gives an empty text.
QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

SqlCondition keyed(const std::string& key, const QString& comparison, QVariantList values)
{
    // The key binds to the first mark, so the values keep the marks' order: key "a" with "val = ?"
    // and {5} gives "(attr = ? and val = ?)" with {"a", 5}.
    values.prepend(QString::fromStdString(key));
    return {QStringLiteral("(attr = ? and %1)").arg(comparison), values};
}

SqlCondition intCondition(const PropertyCollectionFilterInt& filter)
{
    // Integers take only the plain comparisons; the operators after GreaterOrEqual (the list and
    // like forms) throw.
    if (filter.getOperator() > FilterOperatorGreaterOrEqual)
        throw Poco::Exception("Expression Operator not supported", 0);
    return keyed(filter.getKey(), QStringLiteral("filter_integer(val) %1 ?").arg(sqlOperator(filter.getOperator())),
                 {filter.getValue()});
}

SqlCondition textCondition(const PropertyCollectionFilterStr& filter)
{
    const QString pattern = QString::fromStdString(filter.getValue());
    switch (filter.getOperator()) {
    case FilterOperatorLike:
        return keyed(filter.getKey(), QStringLiteral("filter_like(val, ?)"), {pattern});
    case FilterOperatorNotLike:
        return keyed(filter.getKey(), QStringLiteral("not filter_like(val, ?)"), {pattern});
    case FilterOperatorIn:
    case FilterOperatorNotIn:
        throw Poco::Exception("Expression Operator not supported", 0);
    default:
        // The remaining operators compare val with the pattern string, e.g. "val < ?".
        return keyed(filter.getKey(), QStringLiteral("val %1 ?").arg(sqlOperator(filter.getOperator())), {pattern});
    }
}

SqlCondition listCondition(const InListFilterInt& filter)
{
    const auto op = filter.getOperator();
    if (op != FilterOperatorIn && op != FilterOperatorNotIn)
        throw Poco::Exception("Expression Operator not supported", 0);
    QVariantList values;
    for (std::int32_t value : filter.getValues())
        values << value;
    // Only texts that read as integers take part, for not_in too (an empty not_in list included).
    const QString comparison = QStringLiteral("filter_integer(val) is not null and filter_integer(val) %1 (%2)")
                                   .arg(sqlOperator(op), placeholders(values.size()));
    // Key "k" with {1, 2} and In gives "(attr = ? and filter_integer(val) is not null and
    // filter_integer(val) in (?, ?))" with {"k", 1, 2}.
    return keyed(filter.getKey(), comparison, values);
}

// A comparison's condition, whatever its own active flag.
SqlCondition leafForm(const AbstractFilter& filter)
{
    if (const auto* leaf = dynamic_cast<const PropertyCollectionFilterInt*>(&filter))
        return intCondition(*leaf);
    if (const auto* leaf = dynamic_cast<const PropertyCollectionFilterStr*>(&filter))
        return textCondition(*leaf);
    if (const auto* leaf = dynamic_cast<const InListFilterInt*>(&filter))
        return listCondition(*leaf);
    throw Poco::Exception("Unable to generate filter subquery: Filter is not int or str", 0);
}

SqlCondition leafCondition(const AbstractFilter& filter)
{
    return filter.settings().active ? leafForm(filter) : SqlCondition{Never, {}};
}

// And: one property row meets the first member, and for every other member some property row of
// the same telegram meets it. Or: one property row meets any member. An inactive member never
// matches, an empty chain matches nothing; the chain's own active flag is not looked at here.
SqlCondition chainForm(const FilterChain& chain, const QString& table)
{
    const bool isAnd = dynamic_cast<const FilterAnd*>(&chain) != nullptr;
    if (chain.filters().empty())
        return {Never, {}};
    QStringList parts;
    QVariantList values;
    bool first = true;
    for (const FilterPtr& member : chain.filters()) {
        // Members go through leafCondition, so an inactive one becomes (0) and a member that is
        // itself a chain throws.
        const SqlCondition condition = leafCondition(*member);
        // One property row holds one attr, so later And members are tested against any row of the
        // same telegram: A and B on table t give "(A and telegram_id in (select telegram_id from t
        // where B))".
        if (isAnd && !first)
            parts << QStringLiteral("telegram_id in (select telegram_id from %1 where %2)").arg(table, condition.text);
        else
            parts << condition.text;
        // Values are appended in the order of the parts, so they keep matching the marks.
        values += condition.values;
        first = false;
    }
    return {QStringLiteral("(%1)").arg(parts.join(isAnd ? QStringLiteral(" and ") : QStringLiteral(" or "))), values};
}

}  // namespace

QString sqlOperator(std::int32_t op)
{
    static const char* const forms[] = {"=", "<>", "<", ">", "<=", ">=", "in", "not in", "like", "not like"};
    // The table lists the operators by their value; a value outside it throws.
    if (op < 0 || op >= static_cast<std::int32_t>(std::size(forms)))
        throw Poco::Exception("Expression Operator not supported", 0);
    return QString::fromLatin1(forms[op]);
}

SqlCondition filterCondition(const AbstractFilter& filter, const QString& table)
{
    // Only the top filter's flag is checked here; chainForm handles inactive members.
    return filter.settings().active ? expressionCondition(filter, table) : SqlCondition{Never, {}};
}

SqlCondition expressionCondition(const AbstractFilter& filter, const QString& table)
{
    if (const auto* chain = dynamic_cast<const FilterChain*>(&filter))
        return chainForm(*chain, table);
    return leafForm(filter);
}

void filterKeys(const AbstractFilter& filter, std::set<std::string>& keys)
{
    // An inactive filter adds no keys, nor does any member of an inactive chain; the set merges a
    // key that is used twice.
    if (!filter.settings().active)
        return;
    if (const auto* chain = dynamic_cast<const FilterChain*>(&filter)) {
        for (const FilterPtr& member : chain->filters())
            filterKeys(*member, keys);
    } else if (const auto* leaf = dynamic_cast<const PropertyCollectionFilterInt*>(&filter)) {
        keys.insert(leaf->getKey());
    } else if (const auto* leaf = dynamic_cast<const PropertyCollectionFilterStr*>(&filter)) {
        keys.insert(leaf->getKey());
    } else if (const auto* leaf = dynamic_cast<const InListFilterInt*>(&filter)) {
        keys.insert(leaf->getKey());
    }
}

SqlCondition filterSubquery(const AbstractFilter& filter, const QString& table)
{
    SqlCondition condition = filterCondition(filter, table);
    // An inactive filter gives "select telegram_id from t where (0)", which yields no ids.
    condition.text = QStringLiteral("select telegram_id from %1 where %2").arg(table, condition.text);
    return condition;
}

}  // namespace qcl
