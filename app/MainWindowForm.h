// Ui::MainWindow: the widget tree of the main window, built in code: the module-address bar, the
// two authorisation groups, Read and Write with the log folder, the device-name field and the
// configuration table. setupUi gives every widget its object name, layout, size and initial state,
// sets the texts (retranslateUi) and connects the window's on_<name>_<signal> slots by name.
// MainWindow owns one and adds the actions, menus, tool bar and docks. GUI thread only.
#pragma once

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace qcl {
class ActionButton;
class IndividualAddressSmallWidget;
class KeyEdit;
}  // namespace qcl

namespace Ui {

class MainWindow
{
public:
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* remoteDeviceAddress = nullptr;
    qcl::IndividualAddressSmallWidget* editIndividualAddress = nullptr;
    QComboBox* comboAddressFormat = nullptr;
    QPushButton* readIndividualAddress = nullptr;
    QGroupBox* groupBox = nullptr;
    QCheckBox* useAuthorize = nullptr;
    qcl::KeyEdit* authorizeKey = nullptr;
    QCheckBox* writeNewKey = nullptr;
    qcl::KeyEdit* newKey = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    qcl::KeyEdit* authorizeKeyOemProd = nullptr;
    QCheckBox* writeNewKeyOemProd = nullptr;
    qcl::KeyEdit* newKeyOemProd = nullptr;
    QGroupBox* properties = nullptr;
    qcl::ActionButton* read = nullptr;
    qcl::ActionButton* write = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* editLogFolder = nullptr;
    QPushButton* buttonLogFolder = nullptr;
    QLabel* label = nullptr;
    QLineEdit* editDeviceName = nullptr;
    QTableView* tableView = nullptr;
};

}  // namespace Ui
