// Fails the running test on any Qt warning, critical or fatal message (a model that breaks its
// contract, a bad connection, a widget misused), by way of a Qt message handler: QtWarningsFail
// installs it for its own lifetime (a member of any fixture), FailOnQtWarning is a fixture that
// holds one for the test's duration. The offscreen platform's notes on window-system features it
// lacks ("This plugin does not support ...") are not faults of the code under test and pass.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

#include <gtest/gtest.h>

namespace talvo::test {

class QtWarningsFail
{
public:
    QtWarningsFail() : _previous(qInstallMessageHandler(&QtWarningsFail::handle)) {}
    ~QtWarningsFail() { qInstallMessageHandler(_previous); }
    QtWarningsFail(const QtWarningsFail&) = delete;
    QtWarningsFail& operator=(const QtWarningsFail&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (message.startsWith(QLatin1String("This plugin does not support")))
            return;
        if (type != QtDebugMsg && type != QtInfoMsg)
            ADD_FAILURE() << "Qt message: " << message.toStdString();
    }

    QtMessageHandler _previous;
};

class FailOnQtWarning : public ::testing::Test
{
protected:
    void SetUp() override { _guard = std::make_unique<QtWarningsFail>(); }
    void TearDown() override { _guard.reset(); }

private:
    std::unique_ptr<QtWarningsFail> _guard;
};

}  // namespace talvo::test
