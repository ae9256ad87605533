// The standard box of UserDialogs::ask: a standard button shown under a text of its own keeps its
// role, so Escape and a close of the box still pick Cancel.
#include "core/UserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace qcl;

// Save is shown as "Export". Escape and closing the box must still yield Cancel, and clicking the
// renamed button yields Save.
TEST(UserDialogsTest, AButtonWithATextOfItsOwnKeepsItsRole)
{
    struct Case
    {
        const char* name;
        std::function<void(QMessageBox& box)> answer;
        QMessageBox::StandardButton picked;
    };
    const Case cases[] = {
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, QMessageBox::Cancel},
        {"close", [](QMessageBox& box) { box.close(); }, QMessageBox::Cancel},
        {"the renamed button", [](QMessageBox& box) { box.button(QMessageBox::Save)->click(); }, QMessageBox::Save},
    };
    MessageBoxRequest request;
    request.text = QStringLiteral("The key is on record nowhere else.");
    request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Save;
    request.buttonTexts[QMessageBox::Save] = QStringLiteral("Export");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        // ask blocks in the box's own event loop, so a repeating timer waits for the visible modal
        // box, records the Save button's text and then answers.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopping before answering makes each box get one answer only.
            answer.stop();
            shown = box->button(QMessageBox::Save)->text();
            c.answer(*box);
        });
        answer.start();
        EXPECT_EQ(UserDialogs::instance().ask(request), c.picked);
        EXPECT_EQ(shown.toStdString(), "Export");
    }
}
