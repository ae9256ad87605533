// KnxKeyringProjectsWidget: the drop-down list from which a KNX keyring project is chosen by its id.
// The port configuration dock shows one as its keyring choice and the property editor factory
// creates one as the editor of a keyring-project property. Each entry carries its kind in
// Qt::UserRole (unsigned int, 1 = a keyring project, anything else = an entry that reports nothing)
// and the project id in Qt::UserRole + 1. The widget reads no keyring file and adds no entries of
// its own. GUI thread only.
#pragma once

#include <QComboBox>

namespace qcl {

class KnxKeyringProjectsWidget : public QComboBox
{
    Q_OBJECT

public:
    static constexpr int KindRole = Qt::UserRole;
    static constexpr int IdRole = Qt::UserRole + 1;
    static constexpr unsigned int ProjectKind = 1;

    explicit KnxKeyringProjectsWidget(QWidget* parent = nullptr);
    ~KnxKeyringProjectsWidget() override;

    // The id of the current entry; empty when no entry is current.
    QString currentKeyringId() const;
    // Makes the first entry with exactly this id current; without one the current entry stays.
    void setCurrentKeyringId(const QString& id);

signals:
    // A project entry became current.
    void currentKeyringChanged(QString currentKeyring);

private slots:
    void onCurrentIndexChanged(int index);
};

} // namespace qcl
