/*
 * Free-text editor. The constructor builds an error label and tick/cross marks above a small text
 * edit, with Help and Keys tabs below it. Every text change emits modified() and then re-parses
 * the text to switch the marks and the error message. Telegram properties feed PropertiesModel,
 * and the keys table replaces the hint once a telegram with at least one key arrives. Read-only
 * mode locks only the expression edit.
 */
#include "filter/CustomFilterView.h"

#include "filter/FilterExpression.h"
#include "filter/PlainTextEdit.h"
#include "filter/PropertiesModel.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace qcl {

namespace {

const char* const FormName = "CustomFilterView";

// Translates in the form's context, so every string here is looked up under the same context name
// as HelpText.
QString formText(const char* text)
{
    return QCoreApplication::translate(FormName, text);
}

// QT_TRANSLATE_NOOP only marks the text for translation under the "CustomFilterView" context;
// formText translates it when the help tab is built.
const char* const HelpText = QT_TRANSLATE_NOOP(
    "CustomFilterView",
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><title>Help</title><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; font-weight:400; font-style:normal;\">\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">A filter could be a simply filter, such as</p>\n"
    "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    key == value</span></p>\n"
    "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    key in [1, 2, 3]</span></p>\n"
    "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    key like %value%</span></p>\n"
    "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">Or a complex filter,</p>\n"
    "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    key1 == value1 and key2 == value2 and key3 == value3</span></p>\n"
    "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">Note, the only restriction is that an expression uses either &quot;and&quot; or &quot;or&quot;</p>\n"
    "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">Operators supported are:</p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    ==</span></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    !=</span></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    &lt;</span></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    &gt;</span></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    &lt;=</span></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    &gt;=</span></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    in</span></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    not_in</span></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    like</span></p>\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:600;\">    not_like</span></p></body></html>");

// A fixed 24×24 label whose picture is scaled to fit, used for the tick and the cross.
QLabel* makeMark(QWidget* parent, const char* objectName, const char* picture)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setMinimumSize(24, 24);
    label->setMaximumSize(24, 24);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(QString::fromLatin1(picture)));
    return label;
}

}  // namespace

CustomFilterView::CustomFilterView(QWidget* parent)
    : AbstractDetailFilterView(parent), _properties(new PropertiesModel(this))
{
    setObjectName(QString::fromLatin1(FormName));
    setWindowTitle(formText("Form"));
    resize(401, 299);
    // Zero margins let the editor sit flush inside the detail area's layout.
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_3"));
    layout->setContentsMargins(0, 0, 0, 0);

    auto* marks = new QHBoxLayout;
    marks->setObjectName(QStringLiteral("horizontalLayout"));
    // Starts with placeholder text; the first text check hides it, and it is shown again only with
    // a parser message.
    _labelError = new QLabel(formText("<Error>"), this);
    _labelError->setObjectName(QStringLiteral("labelError"));
    QFont bold = _labelError->font();
    bold.setWeight(75);
    _labelError->setFont(bold);
    _labelError->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0)"));
    // The parser's message quotes the user's text: shown as plain text, never as markup or links.
    _labelError->setTextFormat(Qt::PlainText);
    _labelError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    marks->addWidget(_labelError);
    marks->addStretch();
    // The tick and the cross are stacked in one column; the text check keeps exactly one of them
    // visible.
    _labelValid = makeMark(this, "labelValid", ":/images/accept.png");
    _labelInvalid = makeMark(this, "labelInvalid", ":/images/error.png");
    auto* markColumn = new QVBoxLayout;
    markColumn->addWidget(_labelValid);
    markColumn->addWidget(_labelInvalid);
    marks->addLayout(markColumn);
    layout->addLayout(marks);

    _editExpression = new PlainTextEdit(this);
    _editExpression->setObjectName(QStringLiteral("editExpression"));
    _editExpression->setMaximumHeight(50);
    _editExpression->setToolTip(formText("Filter expression"));
    layout->addWidget(_editExpression);

    _tabWidget = new QTabWidget(this);
    _tabWidget->setObjectName(QStringLiteral("tabWidget"));
    _tabWidget->setTabShape(QTabWidget::Rounded);
    // The tabs must be built before the lines below run, because they create _keysHint and
    // _propertiesView; index 1 opens on Keys.
    _tabWidget->addTab(makeHelpTab(), formText("Help"));
    _tabWidget->addTab(makeKeysTab(), formText("Keys"));
    _tabWidget->setCurrentIndex(1);
    layout->addWidget(_tabWidget);

    // The connection is made before setPlainText, so the text check runs once on the empty text
    // and the marks and error label start in a consistent state.
    connect(_editExpression, &QPlainTextEdit::textChanged, this, &CustomFilterView::on_editExpression_textChanged);
    _editExpression->setPlainText(QString());
    // Until telegram properties arrive, the hint is shown in place of an empty keys table.
    _keysHint->show();
    _propertiesView->hide();
}

QWidget* CustomFilterView::makeHelpTab()
{
    // The tab is created without a parent; addTab reparents it, and the tab widget then owns it.
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabHelp"));
    auto* layout = new QVBoxLayout(tab);
    layout->setObjectName(QStringLiteral("verticalLayout_4"));
    layout->setContentsMargins(0, 0, 0, 0);
    _editHelp = new QTextEdit(tab);
    _editHelp->setObjectName(QStringLiteral("editHelp"));
    _editHelp->setReadOnly(true);
    _editHelp->setFrameShape(QFrame::NoFrame);
    _editHelp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The HTML is set after translation, so a translated help page replaces the English one as a
    // whole.
    _editHelp->setHtml(formText(HelpText));
    _editHelp->setDocumentTitle(formText("Help"));
    // Without its own background the help text blends into the tab.
    _editHelp->viewport()->setAutoFillBackground(false);
    layout->addWidget(_editHelp);
    return tab;
}

QWidget* CustomFilterView::makeKeysTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tabKeys"));
    auto* layout = new QVBoxLayout(tab);
    layout->setObjectName(QStringLiteral("verticalLayout_5"));
    _propertiesView = new QTableView(tab);
    _propertiesView->setObjectName(QStringLiteral("propertiesView"));
    // The view shares _properties, which the constructor creates before the tabs, so
    // setTelegramProperties only has to update the model.
    _propertiesView->setModel(_properties);
    _propertiesView->horizontalHeader()->setDefaultSectionSize(150);
    _propertiesView->horizontalHeader()->setStretchLastSection(true);
    _propertiesView->verticalHeader()->setVisible(false);
    _propertiesView->verticalHeader()->setDefaultSectionSize(20);
    _propertiesView->verticalHeader()->setMinimumSectionSize(20);
    layout->addWidget(_propertiesView);
    // The hint and the table share the tab's layout; setTelegramProperties keeps exactly one of
    // them visible.
    _keysHint = new QLabel(formText("select a telegram in the telegram view"), tab);
    _keysHint->setObjectName(QStringLiteral("label"));
    _keysHint->setAlignment(Qt::AlignCenter);
    layout->addWidget(_keysHint);
    return tab;
}

void CustomFilterView::setExpression(const std::string& expression)
{
    // The explicit size lets the UTF-8 bytes be converted in full without relying on a terminating
    // zero; setPlainText then triggers the text check and modified().
    _editExpression->setPlainText(QString::fromUtf8(expression.data(), static_cast<int>(expression.size())));
}

std::string CustomFilterView::expression() const
{
    // toStdString returns UTF-8, matching the decoding in setExpression, so text survives a load
    // and save round trip.
    return _editExpression->toPlainText().toStdString();
}

// An empty collection brings the hint back, so selecting a telegram without keys clears the table
// view.
void CustomFilterView::setTelegramProperties(vormek::utility::PropertyCollection& properties)
{
    std::vector<std::string> keys;
    properties.getKeys(keys);
    _keysHint->setVisible(keys.empty());
    _propertiesView->setVisible(!keys.empty());
    _properties->setProperties(properties);
}

// Only the text edit is locked; the tabs stay usable so keys and help can still be read.
void CustomFilterView::setReadOnly(bool readOnly)
{
    _editExpression->setReadOnly(readOnly);
}

// modified() is emitted before parsing, so DetailFilterView also saves text that does not parse;
// the marks only inform the user.
void CustomFilterView::on_editExpression_textChanged()
{
    emit modified();
    _labelError->hide();
    try {
        // The result is discarded; a Poco::Exception thrown by the parser is the only signal that
        // the text is invalid.
        parseFilterExpression(expression());
        _labelValid->show();
        _labelInvalid->hide();
    } catch (const Poco::Exception& exception) {
        // displayText is shown as plain text, because the constructor sets the label's text format
        // to Qt::PlainText.
        _labelError->setText(QString::fromStdString(exception.displayText()));
        _labelError->show();
        _labelValid->hide();
        _labelInvalid->show();
    }
}

}  // namespace qcl
