// QtVariantEditorFactory: the in-place editors of the value kinds of QtVariantPropertyManager: a check
// box for Bool, spin boxes for Int and Double (keyboard tracking on, so each keystroke is a value),
// a line edit for String, a combo box for an enumeration. Flags are edited through their Bool
// children; colours get no editor here. Each open editor follows its property's value and range,
// and every edit goes to the property's manager; the user giving up an edit puts back the value the
// editor opened with. Subclasses add editors for further kinds through the three virtual operations
// and call the base for the others. GUI thread only.
#pragma once

#include "core/propertybrowser/QtAbstractEditorFactory.h"
#include "core/propertybrowser/QtVariantPropertyManager.h"

#include <QHash>
#include <QList>

class QtVariantEditorFactory : public QtAbstractEditorFactory<QtVariantPropertyManager>
{
    Q_OBJECT

public:
    explicit QtVariantEditorFactory(QObject* parent = nullptr);
    ~QtVariantEditorFactory() override;

    // Every editor, also a subclass's, remembers the value it opened with.
    QWidget* createEditor(QtProperty* property, QWidget* parent) override;
    void restoreOpeningValue(QWidget* editor) override;

protected:
    void connectPropertyManager(QtVariantPropertyManager* manager) override;
    QWidget* createEditor(QtVariantPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtVariantPropertyManager* manager) override;

private slots:
    void slotPropertyChanged(QtProperty* property, const QVariant& value);
    void slotAttributeChanged(QtProperty* property, const QString& attribute, const QVariant& value);
    void slotEditorDestroyed(QObject* editor);

private:
    // Shows the manager's value and attributes in the editor without reporting them back.
    void refresh(QWidget* editor, QtProperty* property) const;
    // Sets the edited value through the property's manager.
    void commit(QWidget* editor, const QVariant& value);

    QHash<QtProperty*, QList<QWidget*>> _editorsOfProperty;
    // The property of every open editor and the value it opened with.
    QHash<QObject*, QPair<QtProperty*, QVariant>> _openingValues;
    // Keyed by the editor as a QObject, which is all a destroyed editor still is.
    QHash<QObject*, QPair<QtProperty*, QWidget*>> _entries;
};
