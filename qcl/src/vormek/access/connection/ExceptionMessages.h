// The texts of the warning box that the component library's slots show for a caught exception:
// the exception's text translated in the context "LanguageTranslation", after "<context>:\n" when
// the slot names its action. showExceptionWarning restores the override cursor and shows the box
// (title "Exception", the single button Ok) through the dialog seam. GUI thread.
#pragma once

#include <Poco/Exception.h>

#include <QString>

#include <exception>

class QWidget;

namespace qcl {

QString pocoExceptionMessage(const Poco::Exception& exception, const QString& context);
QString stdExceptionMessage(const std::exception& exception, const QString& context);
// The text for an exception of any other kind.
QString unknownExceptionMessage(const QString& context);

// Shows the box for the exception in flight; call from a catch block.
void showExceptionWarning(QWidget* parent, const QString& context);

}  // namespace qcl
