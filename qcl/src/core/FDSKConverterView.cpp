/*
 * Converts both ways between a serial number with its FDSK and the QR form of the knxqr library.
 * Editing either hex field re-encodes both through showCode into the text string and the SVG
 * picture. Finishing the text string decodes it back into both fields, and export writes the last
 * SVG. _svg is the state that showPicture and the export share, and showInvalid disables export
 * whenever it blanks the picture. Refusals and codec exceptions end up in the status line or a
 * warning box rather than in the event loop.
 */
#include "core/FDSKConverterView.h"

#include "core/FdskEntry.h"
#include "core/HexText.h"
#include "core/OwnerOnlyFile.h"
#include "core/UserDialogs.h"
#include "ui_FDSKConverterView.h"

#include "knxqr/FdskCode.h"
#include "knxqr/QrSvg.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <fmt/format.h>

#include <QApplication>
#include <QSignalBlocker>
#include <QValidator>

namespace qcl {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.FDSKConverterView");
    return instance;
}

// Admits the Base32 alphabet (A-Z, 2-7), the mask's blank "_", blanks and the group separator "-".
class QrCodeValidator : public QValidator
{
public:
    explicit QrCodeValidator(QObject* parent) : QValidator(parent) {}

    // Accepts even an empty or partial string, so hasAcceptableInput also depends on the mask
    // being filled.
    State validate(QString& input, int&) const override
    {
        for (const QChar c : input) {
            const bool base32 = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                (c >= QLatin1Char('2') && c <= QLatin1Char('7'));
            if (!base32 && c != QLatin1Char('_') && c != QLatin1Char(' ') && c != QLatin1Char('-'))
                return Invalid;
        }
        return Acceptable;
    }
};

// A valid starting point for the user, built at run time.
std::vector<unsigned char> exampleSerialNumber()
{
    return {0x00, 0xFA, 0x10, 0x20, 0x30, 0x40};
}

std::vector<unsigned char> exampleFdsk()
{
    // Byte i is 0x11 * i cut to one byte: 00, 11, 22 and so on.
    std::vector<unsigned char> fdsk(vormek::knxqr::kFdskSize);
    for (std::size_t i = 0; i < fdsk.size(); ++i)
        fdsk[i] = static_cast<unsigned char>(0x11 * i);
    return fdsk;
}

// Makes the edit at least as wide as the text of its bytes at their widest ("DD DD ..."), so that
// all of them show: its minimum size hint is the frame around one character of the widest.
void showWholeBytes(HexLineEdit& edit)
{
    const QFontMetrics metrics = edit.fontMetrics();
    int widestDigit = 0;
    for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
        widestDigit = qMax(widestDigit, metrics.horizontalAdvance(digit));
    const int bytes = edit.byteCount();
    // For example, 4 bytes with a widest digit of 8 px and a 3 px blank give 2*4*8 + 3*3 = 73 px
    // of text.
    const int text = 2 * bytes * widestDigit + (bytes - 1) * metrics.horizontalAdvance(QLatin1Char(' '));
    // The line edit keeps a margin of 2 px on each side of its text, and a pixel for the cursor.
    const int frame = edit.minimumSizeHint().width() - metrics.maxWidth() + 2 * 2 + 1;
    edit.setMinimumWidth(text + frame);
}

}  // namespace

FDSKConverterView::FDSKConverterView(QWidget* parent)
    : QWidget(parent), _ui(std::make_unique<Ui::FDSKConverterView>())
{
    _ui->setupUi(this);
    _ui->editSerialNumber->setByteCount(static_cast<int>(vormek::knxqr::kSerialNumberSize));
    _ui->editFDSK->setByteCount(static_cast<int>(vormek::knxqr::kFdskSize));
    _ui->editFDSK->setWholeEntry(true);
    showWholeBytes(*_ui->editFDSK);
    // Return in a field ends its editing; it does not export.
    _ui->buttonExport->setAutoDefault(false);
    _ui->editQrString->setMaxLength(static_cast<int>(vormek::knxqr::kHumanReadableLength));
    // The '>' upper-cases typed letters, each N needs a letter or digit, and '_' marks an empty
    // place. The validator then narrows those letters and digits to the Base32 alphabet.
    _ui->editQrString->setInputMask(QStringLiteral(">NNNNNN-NNNNNN-NNNNNN-NNNNNN-NNNNNN-NNNNNN;_"));
    _ui->editQrString->setValidator(new QrCodeValidator(_ui->editQrString));
    // The example values are set before the signals are connected, so they trigger no showCode.
    // The single call at the end draws the first code.
    _ui->editSerialNumber->setBytes(exampleSerialNumber());
    _ui->editFDSK->setBytes(exampleFdsk());

    connect(_ui->editSerialNumber, &HexLineEdit::bytesChanged, this, &FDSKConverterView::onEditSerialNumberChanged);
    connect(_ui->editFDSK, &HexLineEdit::bytesChanged, this, &FDSKConverterView::onEditFDSKChanged);
    connect(_ui->editQrString, &QLineEdit::editingFinished, this, &FDSKConverterView::onEditQrStringEditingFinished);
    connect(_ui->editQrString, &QLineEdit::textChanged, this, &FDSKConverterView::onEditQrStringChanged);
    connect(_ui->buttonExport, &QPushButton::clicked, this, &FDSKConverterView::onButtonExport);

    showCode(_ui->editSerialNumber->byteArray(), _ui->editFDSK->byteArray());
}

FDSKConverterView::~FDSKConverterView() = default;

void FDSKConverterView::onEditSerialNumberChanged(QByteArray value)
{
    showCode(value, _ui->editFDSK->byteArray());
}

void FDSKConverterView::onEditFDSKChanged(QByteArray value)
{
    showCode(_ui->editSerialNumber->byteArray(), value);
}

void FDSKConverterView::onEditQrStringChanged()
{
    // Acceptable input needs both a filled mask and an Acceptable result from the validator. An
    // unfinished string turns yellow, and the status shows "..." until a later result replaces it.
    if (_ui->editQrString->hasAcceptableInput()) {
        _ui->editQrString->setStyleSheet(QString());
        return;
    }
    _ui->editQrString->setStyleSheet(QStringLiteral("QLineEdit { background-color: yellow;}"));
    _ui->editStatus->setText(QStringLiteral("..."));
}

void FDSKConverterView::onEditQrStringEditingFinished()
{
    if (!_ui->editQrString->hasAcceptableInput()) {
        showInvalid(tr("Incomplete QR string"));
        return;
    }
    try {
        const auto [fdsk, serialNumber] = vormek::knxqr::decodeHumanReadable(_ui->editQrString->text().toStdString());
        // A decoded key can still be refused, and the fields are then left untouched.
        const QString refusal = fdskEntryRefusal(fdsk);
        if (!refusal.isEmpty()) {
            showInvalid(refusal);
            return;
        }
        _ui->editSerialNumber->setBytes(serialNumber);
        _ui->editFDSK->setBytes(fdsk);
        showPicture(vormek::knxqr::encode(serialNumber, fdsk));
        _ui->buttonExport->setEnabled(true);
        _ui->editStatus->setText(tr("Valid"));
    } catch (const Poco::Exception& e) {
        showInvalid(QString::fromStdString(e.displayText()));
    } catch (const std::exception& e) {
        showInvalid(QString::fromLocal8Bit(e.what()));
    }
}

void FDSKConverterView::onButtonExport()
{
    // An empty path means the dialog was cancelled.
    const QString path = UserDialogs::instance().getSaveFileName(this, tr("Save As"), QStringLiteral("fdsk.svg"),
                                                                 tr("svg (*.svg)"));
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The cursor is restored on each path before logging and before the warning box, so the
        // box shows the normal cursor.
        writeOwnerOnlyFile(path, _svg);
        QApplication::restoreOverrideCursor();
        if (logger().information())
            logger().information(fmt::format("QR code exported to {}", path.toStdString()));
    } catch (const Poco::Exception& e) {
        QApplication::restoreOverrideCursor();
        if (logger().warning())
            logger().warning(fmt::format("QR code export failed: {}", e.displayText()));
        UserDialogs::instance().warning(this, tr("Export"),
                                        tr("The QR code could not be saved:\n%1").arg(QString::fromStdString(e.displayText())));
    }
}

void FDSKConverterView::showCode(const QByteArray& serialNumber, const QByteArray& fdsk)
{
    try {
        const std::vector<unsigned char> serialBytes = byteArrayToBytes(serialNumber);
        const std::vector<unsigned char> fdskBytes = byteArrayToBytes(fdsk);
        // Every hex edit leads here. A refused key clears the text string and the picture instead
        // of encoding them.
        const QString refusal = fdskEntryRefusal(fdskBytes);
        if (!refusal.isEmpty()) {
            showNoCode(refusal);
            return;
        }
        // The text string and the picture both come from the same bytes, so the two views stay in
        // step.
        _ui->editQrString->setText(QString::fromStdString(vormek::knxqr::encodeHumanReadable(serialBytes, fdskBytes)));
        showPicture(vormek::knxqr::encode(serialBytes, fdskBytes));
        _ui->buttonExport->setEnabled(true);
        _ui->editStatus->setText(tr("Valid"));
    } catch (const Poco::Exception& e) {
        UserDialogs::instance().warning(this, tr("Invalid value"), QString::fromStdString(e.displayText()));
    } catch (const std::exception& e) {
        // The QR encoder's own errors; a slot must not let them into the event loop.
        UserDialogs::instance().warning(this, tr("Invalid value"), QString::fromLocal8Bit(e.what()));
    }
}

void FDSKConverterView::showPicture(const std::string& code)
{
    // The SVG is kept as bytes, so the export writes exactly what the view shows.
    _svg = QByteArray::fromStdString(vormek::knxqr::toSvg(code, -1));
    _ui->view->load(_svg);
}

void FDSKConverterView::showNoCode(const QString& reason)
{
    // No code of bytes that are no key, and no warning colour for a field the user is not in.
    {
        // The blocker keeps onEditQrStringChanged from painting the cleared field yellow and
        // setting the status to "...", which showInvalid would overwrite next anyway.
        const QSignalBlocker blocker(_ui->editQrString);
        _ui->editQrString->clear();
    }
    _ui->editQrString->setStyleSheet(QString());
    showInvalid(reason);
}

void FDSKConverterView::showInvalid(const QString& reason)
{
    _ui->editStatus->setText(tr("Invalid: %1").arg(reason));
    // Loading empty data blanks the picture, and disabling export keeps the earlier _svg from
    // being saved.
    _ui->view->load(QByteArray());
    _ui->buttonExport->setEnabled(false);
}

}  // namespace qcl
