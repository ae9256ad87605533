// Records the port manager's signals as lines ("opened 1 true", "updated", "packet 1 1 comment",
// "openFinished 1 ok" or with the failure's display text), on the GUI thread, in the order they
// arrive.
#pragma once

#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QObject>
#include <QStringList>

namespace talvo::test {

class ManagerLog : public QObject
{
public:
    explicit ManagerLog(qcl::MultiAccessPortManager& manager);

    QStringList lines;
    // Whether a line equal to the text has arrived.
    bool has(const QString& line) const { return lines.contains(line); }
    // The lines except the property changes, which ports report whenever their state moves.
    QStringList withoutPropertyChanges() const
    {
        QStringList kept;
        for (const QString& line : lines)
            if (!line.startsWith("propertyModified"))
                kept.append(line);
        return kept;
    }
};

}  // namespace talvo::test
