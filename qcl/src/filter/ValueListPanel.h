// ValueListPanel: the widgets that the number-list and address-list detail editors share: the table
// of the list, the Add and Remove buttons, the "New ..." group in which the value to add is entered,
// with its Hex and Dec choices. The editor places its value widget into the group and connects the
// buttons; the panel removes the current row and keeps Remove enabled only while there is one.
// GUI thread only.
#pragma once

#include <QObject>

class QBoxLayout;
class QGroupBox;
class QRadioButton;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace qcl {

class ValueListModelBase;

struct ValueListPanel {
    QTableView* view;
    QToolButton* buttonAdd;
    QToolButton* buttonRemove;
    QGroupBox* groupBox;
    QVBoxLayout* groupLayout;  // the value widget goes first, the Hex/Dec row follows
    QRadioButton* radioHex;
    QRadioButton* radioDec;
    QVBoxLayout* sideLayout;   // the buttons, the group, room for more, then a spacer

    // Builds the panel on owner into layout, the view showing model. Texts are translated in the
    // owner's form context; the radio order (Hex first or Dec first) is the form's.
    static ValueListPanel build(QWidget* owner, QBoxLayout* layout, ValueListModelBase* model,
                                const char* formName, const char* groupTitle, bool decFirst);
    // Places the value widget into the group, above the Hex/Dec row, and closes the side column.
    void finish(QWidget* valueWidget) const;
    // Removes the view's current row, then enables Remove as long as there is a current row.
    void removeCurrent(ValueListModelBase* model) const;
};

}  // namespace qcl
