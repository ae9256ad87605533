// PropertyIndex: the stored properties as (key, text, telegram id) in key and text order, which is
// what re-applying and searching filters read: the entries of a filter's key come from here alone,
// where telegram_prop would need a table lookup for each of its property rows.
//
// It lives in the temporary schema of the GUI thread's store connection, so it is never part of the
// store file or of a saved telegram list, and the writer thread, which never sees it, appends rows at
// the file's own pace. It is built on first use and brought up to date before each later use with
// the property rows stored since (ids of new rows only grow while none are deleted); the entries of
// telegrams that a Drop filter deletes go with them. A connection closed takes it along; the next
// connection builds it anew.
//
// Threads: the GUI thread, with the SQLite store's mutex held (no batch of the writer in between).
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace qcl {

class PropertyIndex {
public:
    // The table the filter conditions read instead of telegram_prop once the index is up to date.
    static const QString Table;

    // Adds the entries of the property rows stored since the last update (all of them the first
    // time); false, logged, when that failed: the index is then built anew by the next update.
    bool update(QSqlDatabase& database);
    // Removes the entries of the telegrams that the subquery of ids (with its bound values) names,
    // before they are deleted; afterwards, deleted() takes note of the deletion.
    bool removeTelegrams(QSqlDatabase& database, const QString& ids, const QVariantList& values);
    void deleted(QSqlDatabase& database);
    // A new connection: nothing is indexed.
    void reset();

private:
    // The highest property row id indexed; negative while there is no index.
    qint64 _indexedUpTo = -1;
};

}  // namespace qcl
