// Editor of a byte string of adjustable length: a HexLineEdit for the bytes and a length spin box,
// which is shown only when the minimum and maximum length differ. The property editors and the
// forms of the access-port dock use it. GUI thread only.
#pragma once

#include "core/ByteVector.h"

#include <QByteArray>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QSpinBox;
class QVBoxLayout;

namespace qcl {

class HexLineEdit;

class ByteArrayEdit : public QWidget
{
    Q_OBJECT

public:
    explicit ByteArrayEdit(QWidget* parent = nullptr);

    std::vector<unsigned char> bytes() const;
    // The length follows the bytes (within the length range); an empty string shows zero bytes.
    void setBytes(const std::vector<unsigned char>& bytes);
    void setLength(int count);
    void setMinimumLength(int count);
    void setMaximumLength(int count);
    void setLiveUpdate(bool liveUpdate);
    void emitBytesChanged();

    HexLineEdit* dataEdit() const { return _editData; }
    QSpinBox* lengthEdit() const { return _editLength; }

signals:
    void bytesChanged(std::vector<unsigned char> byteArray);

public slots:
    void on_editLength_valueChanged(int value);
    void on_editData_bytesChanged(QByteArray byteArray);

private:
    void applyLengthVisibility();

    QVBoxLayout* _verticalLayout;
    QHBoxLayout* _horizontalLayout;
    HexLineEdit* _editData;
    QLabel* _labelLength;
    QSpinBox* _editLength;
};

}  // namespace qcl
