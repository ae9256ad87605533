// AbstractDetailFilterView: the base of the detail editors, one per filter kind, that edit the
// expression of the selected filter row below the filter list. An editor holds no filter object:
// setExpression turns a row's expression text into the editor's widgets, expression turns them back
// into a text, and modified() says that the text may have changed. The detail view (DetailFilterView)
// creates an editor per selected row and writes its text into the filter list model. GUI thread only.
#pragma once

#include <QWidget>

#include <string>

namespace vormek::utility {
class PropertyCollection;
}

namespace qcl {

class AbstractDetailFilterView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Loads the editor from an expression; texts the editor cannot read leave its defaults.
    virtual void setExpression(const std::string& expression);
    virtual std::string expression() const;
    // The properties of the telegram selected in the bus monitor.
    virtual void setTelegramProperties(vormek::utility::PropertyCollection& properties);
    virtual void setReadOnly(bool readOnly);

signals:
    void modified();
};

}  // namespace qcl
