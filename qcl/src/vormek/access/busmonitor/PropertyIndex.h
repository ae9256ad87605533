// PropertyIndex: the stored properties of the keys that filters ask for, as (key, text, telegram id)
// in key and text order, which is what re-applying and searching filters read: the entries of a
// filter's key come from here alone, where telegram_prop would need a table lookup for each of its
// property rows.
//
// It lives in the temporary schema of the GUI thread's store connection, so it is never part of the
// store file or of a saved telegram list, and the writer thread, which never sees it, appends rows at
// the file's own pace. A key's entries are taken in when a filter first asks for the key; before
// each use the index takes in the property rows of its keys stored since (ids of new rows only grow
// while none are deleted); the entries of telegrams that a Drop filter deletes go with them. A
// connection closed takes it along; the next connection builds it anew.
//
// Threads: the GUI thread, with the SQLite store's mutex held (no batch of the writer in between).
#pragma once

#include <QString>
#include <QVariantList>

#include <set>
#include <string>

namespace qcl {

class StoreConnection;

class PropertyIndex {
public:
    // The table the filter conditions read instead of telegram_prop once the index is up to date.
    static const QString Table;
    // Makes the table empty on the connection (as each index starts); false when SQLite refused.
    static bool createTable(StoreConnection& connection);

    // Brings the index up to date for the keys (those it holds and these); false, logged, when that
    // failed: the index is then built anew by the next update.
    bool update(StoreConnection& connection, const std::set<std::string>& keys);
    // Removes the entries of the telegrams that the subquery of ids (with its bound values) names,
    // before they are deleted; afterwards, deleted() takes note of the deletion.
    bool removeTelegrams(StoreConnection& connection, const QString& ids, const QVariantList& values);
    void deleted(StoreConnection& connection);
    // A new connection: nothing is indexed.
    void reset();

private:
    bool takeIn(StoreConnection& connection, const std::set<std::string>& keys, qint64 after, qint64 upTo);

    // The highest property row id taken in; negative while there is no index.
    qint64 _indexedUpTo = -1;
    std::set<std::string> _keys;
};

}  // namespace qcl
