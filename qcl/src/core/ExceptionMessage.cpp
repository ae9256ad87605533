/*
 * Turns the exception being handled into a translated text and shows it. currentExceptionMessage
 * rethrows the exception to learn its type, the Poco and standard variants supply the text, and
 * withContext prefixes the caller's context.
 */
#include "core/ExceptionMessage.h"

#include "core/UserDialogs.h"

#include "access/core/Exception.h"

#include <Poco/Exception.h>

#include <QApplication>
#include <QCoreApplication>

#include <typeinfo>

namespace qcl {

namespace {

const char* const TranslationContext = "LanguageTranslation";

QString withContext(const QString& text, const QString& context)
{
    return context.isEmpty() ? text : QStringLiteral("%1:\n%2").arg(context, text);
}

// The display text in the program's words: the SDK calls the interface of a port its local device,
// the user knows it as the interface (a USB interface or a KNXnet/IP server).
std::string displayText(const Poco::Exception& exception)
{
    // The types must match exactly, so a subclass of NoResponseLocalDeviceException keeps the
    // SDK's own text.
    if (typeid(exception) != typeid(vormek::access::NoResponseLocalDeviceException))
        return exception.displayText();
    const std::string name = "No response from the interface";
    return exception.message().empty() ? name : name + ": " + exception.message();
}

}  // namespace

QString pocoExceptionMessage(const Poco::Exception& exception, const QString& context)
{
    return withContext(QCoreApplication::translate(TranslationContext, displayText(exception).c_str()), context);
}

QString stdExceptionMessage(const std::exception& exception, const QString& context)
{
    return withContext(QCoreApplication::translate(TranslationContext, exception.what()), context);
}

QString currentExceptionMessage(const QString& context)
{
    // Rethrowing the current exception lets the catch order sort it. Poco::Exception derives from
    // std::exception, so its clause must come first, or Poco's display text would be lost. A bare
    // throw with no exception being handled ends the program.
    try {
        throw;
    } catch (const Poco::Exception& exception) {
        return pocoExceptionMessage(exception, context);
    } catch (const std::exception& exception) {
        return stdExceptionMessage(exception, context);
    } catch (...) {
        return context.isEmpty() ? QCoreApplication::translate(TranslationContext, "Unknown Exception")
                                 : QCoreApplication::translate(TranslationContext, "%1:\nUnknown Exception").arg(context);
    }
}

void warnCurrentException(QWidget* parent, const QString& context)
{
    const QString text = currentExceptionMessage(context);
    // Pops one override-cursor level, so a wait cursor set before the failure does not stay over
    // the box.
    QApplication::restoreOverrideCursor();
    UserDialogs::instance().warning(parent, QCoreApplication::translate(TranslationContext, "Exception"), text,
                                    QMessageBox::Ok);
}

}  // namespace qcl
