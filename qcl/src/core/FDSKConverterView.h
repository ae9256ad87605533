// Converts between a module's serial number with its factory default setup key (FDSK) and the FDSK
// code text in both directions, shows the code's QR picture and exports it as an SVG file. An FDSK
// that is no key (not all its bytes typed, or all zero; FdskEntry.h) gets no code, picture or
// export, from either direction. Return in a field never exports. Works offline; the main window
// shows it in a ToolDialog. The FDSK is a secret: it is never logged, and
// the exported picture, which carries it, is written owner-only (OwnerOnlyFile.h). Boxes and the
// save dialog go through UserDialogs. GUI thread only.
#pragma once

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class FDSKConverterView;
}

namespace qcl {

class FDSKConverterView : public QWidget
{
    Q_OBJECT

public:
    explicit FDSKConverterView(QWidget* parent = nullptr);
    ~FDSKConverterView() override;

public slots:
    void onEditSerialNumberChanged(QByteArray value);
    void onEditFDSKChanged(QByteArray value);
    void onEditQrStringEditingFinished();
    void onEditQrStringChanged();
    void onButtonExport();

private:
    // Bytes to code: the human form into the code field, the picture, "Valid"; for an FDSK that is
    // no key an empty code field and the reason.
    void showCode(const QByteArray& serialNumber, const QByteArray& fdsk);
    void showPicture(const std::string& code);
    void showNoCode(const QString& reason);
    // "Invalid: <reason>", no picture, no export.
    void showInvalid(const QString& reason);

    std::unique_ptr<Ui::FDSKConverterView> _ui;
    QByteArray _svg;
};

}  // namespace qcl
