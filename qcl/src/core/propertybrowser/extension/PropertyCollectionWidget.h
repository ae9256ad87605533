// PropertyCollectionWidget: shows chosen entries of a vormek::utility::PropertyCollection in a tree
// property browser and reports every edit the user makes. It keeps its own copy of the collection
// (updateValues), builds one browser property per listed key (setPropertyCollection), choosing the
// kind from the entry's value and attributes: enumeration, flags, KNX address, serial port, keyring
// project, else by the value's type (PropertyTypeTable.h); the attributes give the label
// ("description", else the key in PascalCase), read-only state, ranges ("min", "max", "bit_size",
// "step"), display mode and tool tip. A value the SDK marks secret is never shown: a text gets the
// Password echo mode, any other kind the value text "********"; edits still reach the owner.
//
// An edit is reported as propertyChanged(id) with the full key as id; the owner reads it with value(),
// writes it where it belongs and, if that fails, puts the old value back with setValue(), which
// never reports. A typed value that the row's editor refused (a number outside the row's range) is
// reported as propertyRefused(id, reason) instead; the property keeps its value. A rebuild reports
// an edit still open in an editor and drops every old property; a key whose property cannot be
// built is logged on "qcl.PropertyCollectionWidget" and skipped. Only the tree form of the browser
// exists. GUI thread only.
#pragma once

#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>

#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <map>
#include <string>
#include <vector>

class QtProperty;
class QtTreePropertyBrowser;

namespace qcl {

class VariantEditorFactory;
class VariantPropertyManager;

class PropertyCollectionWidget : public QWidget
{
    Q_OBJECT

public:
    // groupBoxForm must be false: the group-box form of the browser is not available (Poco::Exception).
    PropertyCollectionWidget(bool groupBoxForm, QWidget* parent = nullptr);
    ~PropertyCollectionWidget() override;

    // Rebuilds every property from the collection copy, one per listed key that is visible.
    void setPropertyCollection(const std::vector<std::string>& keys, const std::string& prefix,
                               const std::string& labelStrip);
    // Replaces the collection copy; the browser stays as it is until the next rebuild.
    void updateValues(const vormek::utility::PropertyCollection& collection);

    // The current value; for an enumeration the item value of the chosen index. Empty for an unknown id.
    Poco::Dynamic::Var value(const std::string& id) const;
    // Shows the value without reporting it; an enumeration takes the item index.
    void setValue(const std::string& id, const Poco::Dynamic::Var& value);
    void setPropertyReadOnly(const std::string& id, bool readOnly);
    void setLiveUpdate(bool liveUpdate);
    void collapseAll();

    QtTreePropertyBrowser* treeBrowser() const { return _browser; }
    VariantPropertyManager* propertyManager() const { return _manager; }
    // The property with the id, null when there is none.
    QtProperty* property(const std::string& id) const;

signals:
    void propertyChanged(QString propertyId);
    void propertyRefused(QString propertyId, QString reason);

private slots:
    void onValueChanged(QtProperty* prop, const QVariant& value);
    void onValueRefused(QtProperty* prop, const QString& reason);

protected:
    VariantEditorFactory* editorFactory() const { return _factory; }

private:
    using Row = std::map<std::string, QVariant>;

    QString labelOf(const std::string& key, const std::string& labelStrip) const;
    QtProperty* createProperty(const Row& row, const std::string& prefix);
    int propertyTypeOf(const std::string& fullKey, const QVariant& value) const;
    void applyRanges(QtProperty* property, int propertyType, const std::string& fullKey);
    void applyValue(QtProperty* property, int propertyType, const Row& row, const std::string& fullKey,
                    const QVariant& value);
    int enumIndexOf(const std::string& fullKey, const QVariant& value) const;

    std::atomic<bool> _notify{false};
    QtTreePropertyBrowser* _browser;
    VariantPropertyManager* _manager;
    VariantEditorFactory* _factory;
    QMap<QtProperty*, QString> _idOfProperty;
    QMap<QString, QtProperty*> _propertyOfId;
    vormek::utility::PropertyCollection _collection;
};

// The tree form without root decoration: the base of the access-port property browsers.
class PropertyTreeWidget : public PropertyCollectionWidget
{
    Q_OBJECT

public:
    explicit PropertyTreeWidget(QWidget* parent = nullptr);
};

} // namespace qcl
