// The texts of the warning boxes by which the component library's slots report a caught exception,
// and the box itself: title "Exception" and the exception's text, both translated in the context
// "LanguageTranslation", preceded by "<context>:\n" when the caller names its action. The box goes
// through UserDialogs, so tests see it without a user. GUI thread only.
#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace Poco {
class Exception;
}

namespace qcl {

// The exception's display text, translated; "<context>:\n<text>" when context is not empty. An
// interface that did not answer is called the interface, not by the SDK's name for it.
QString pocoExceptionMessage(const Poco::Exception& exception, const QString& context = QString());
// The same for the what() text of a standard exception.
QString stdExceptionMessage(const std::exception& exception, const QString& context = QString());

// The text of the exception being handled, as the warning box shows it: "Unknown Exception" (or
// "<context>:\nUnknown Exception") for one that is neither a Poco nor a standard exception. Call only
// inside a catch block.
QString currentExceptionMessage(const QString& context = QString());

// Restores the override cursor and shows the warning box (Ok button) for the exception being
// handled; "Unknown Exception" for one that is neither a Poco nor a standard exception. Call only
// inside a catch block.
void warnCurrentException(QWidget* parent, const QString& context = QString());

}  // namespace qcl
