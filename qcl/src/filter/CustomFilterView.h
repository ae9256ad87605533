// CustomFilterView: the detail editor for custom filters, for every kind without an editor of its
// own and, read-only, for the bus monitor's built-in filters. The user types the expression; after
// every change the text is parsed and a tick, or a cross with the parser's message, is shown. Two
// tabs help: a short description of the language, and the keys and values of the telegram selected
// in the bus monitor (PropertiesModel). GUI thread only.
#pragma once

#include "filter/AbstractDetailFilterView.h"

class QLabel;
class QTabWidget;
class QTableView;
class QTextEdit;

namespace qcl {

class PlainTextEdit;
class PropertiesModel;

class CustomFilterView : public AbstractDetailFilterView
{
    Q_OBJECT

public:
    explicit CustomFilterView(QWidget* parent = nullptr);

    void setExpression(const std::string& expression) override;
    std::string expression() const override;
    void setTelegramProperties(vormek::utility::PropertyCollection& properties) override;
    void setReadOnly(bool readOnly) override;

    PlainTextEdit* editExpression() const { return _editExpression; }
    QLabel* labelError() const { return _labelError; }
    QLabel* labelValid() const { return _labelValid; }
    QLabel* labelInvalid() const { return _labelInvalid; }
    QTabWidget* tabWidget() const { return _tabWidget; }
    QTableView* propertiesView() const { return _propertiesView; }
    QLabel* keysHint() const { return _keysHint; }
    PropertiesModel* propertiesModel() const { return _properties; }

public slots:
    void on_editExpression_textChanged();

private:
    QWidget* makeHelpTab();
    QWidget* makeKeysTab();

    QLabel* _labelError;
    QLabel* _labelValid;
    QLabel* _labelInvalid;
    PlainTextEdit* _editExpression;
    QTabWidget* _tabWidget;
    QTextEdit* _editHelp = nullptr;
    QTableView* _propertiesView = nullptr;
    QLabel* _keysHint = nullptr;
    PropertiesModel* _properties;
};

}  // namespace qcl
