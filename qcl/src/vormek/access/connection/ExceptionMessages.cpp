/*
 * Builds warning texts for caught exceptions and shows them. Each text is translated, then
 * prefixed with the context; showExceptionWarning rethrows the exception in flight to find which
 * builder applies.
 */
#include "vormek/access/connection/ExceptionMessages.h"

#include "core/UserDialogs.h"

#include <QApplication>
#include <QCoreApplication>

namespace qcl {

namespace {

// For example, context "Open port" and text "Timeout" give "Open port:\nTimeout".
QString withContext(const QString& text, const QString& context)
{
    if (context.isEmpty())
        return text;
    return QStringLiteral("%1:\n%2").arg(context, text);
}

QString translated(const std::string& text)
{
    return QCoreApplication::translate("LanguageTranslation", text.c_str());
}

}  // namespace

QString pocoExceptionMessage(const Poco::Exception& exception, const QString& context)
{
    return withContext(translated(exception.displayText()), context);
}

QString stdExceptionMessage(const std::exception& exception, const QString& context)
{
    return withContext(translated(exception.what()), context);
}

QString unknownExceptionMessage(const QString& context)
{
    if (context.isEmpty())
        return QCoreApplication::translate("LanguageTranslation", "Unknown Exception");
    return QCoreApplication::translate("LanguageTranslation", "%1:\nUnknown Exception").arg(context);
}

void showExceptionWarning(QWidget* parent, const QString& context)
{
    QString text;
    try
    {
        // A throw with no exception in flight calls std::terminate, so this must run inside a
        // catch block.
        throw;
    }
    catch (const Poco::Exception& e)
    {
        text = pocoExceptionMessage(e, context);
    }
    catch (const std::exception& e)
    {
        text = stdExceptionMessage(e, context);
    }
    catch (...)
    {
        text = unknownExceptionMessage(context);
    }
    // Restores the cursor so that the box is not shown under a busy cursor.
    QApplication::restoreOverrideCursor();
    UserDialogs::instance().warning(parent, QCoreApplication::translate("LanguageTranslation", "Exception"), text,
                                    QMessageBox::Ok);
}

}  // namespace qcl
