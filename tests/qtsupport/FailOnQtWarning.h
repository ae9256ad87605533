// A test fixture that fails the running test on any Qt warning, critical or fatal message (a model
// that breaks its contract, a bad connection, a widget misused), by way of a Qt message handler
// installed for the test's duration. The offscreen platform's notes on window-system features it
// lacks ("This plugin does not support ...") are not faults of the code under test and pass.
#pragma once

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace talvo::test {

class FailOnQtWarning : public ::testing::Test
{
protected:
    void SetUp() override { _previous = qInstallMessageHandler(&FailOnQtWarning::handle); }
    void TearDown() override { qInstallMessageHandler(_previous); }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (message.startsWith(QLatin1String("This plugin does not support")))
            return;
        if (type != QtDebugMsg && type != QtInfoMsg)
            ADD_FAILURE() << "Qt message: " << message.toStdString();
    }

    QtMessageHandler _previous = nullptr;
};

}  // namespace talvo::test
