/*
 * Builds its child widgets in code and ties them together. The spin box's value sets the hex
 * edit's byte count, and the hex edit's changes are emitted again as byte vectors. Each limit
 * setter shows or hides the length controls whenever the range actually changes.
 */
#include "core/ByteArrayEdit.h"

#include "core/HexLineEdit.h"
#include "core/HexText.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qcl {

ByteArrayEdit::ByteArrayEdit(QWidget* parent) : QWidget(parent)
{
    // Registers the byte-vector meta-type before any bytesChanged signal can carry one.
    byteVectorMetaTypeId();
    setObjectName(QStringLiteral("ByteArrayEdit"));
    resize(251, 22);
    setWindowTitle(QCoreApplication::translate("ByteArrayEdit", "Form"));
    _verticalLayout = new QVBoxLayout(this);
    _verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    _verticalLayout->setContentsMargins(0, 0, 0, 0);
    _horizontalLayout = new QHBoxLayout();
    _horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    _editData = new HexLineEdit(this);
    _editData->setObjectName(QStringLiteral("editData"));
    _labelLength = new QLabel(QCoreApplication::translate("ByteArrayEdit", "Length"), this);
    _labelLength->setObjectName(QStringLiteral("labelLength"));
    _labelLength->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    _editLength = new QSpinBox(this);
    _editLength->setObjectName(QStringLiteral("editLength"));
    _horizontalLayout->addWidget(_editData);
    _horizontalLayout->addWidget(_labelLength);
    _horizontalLayout->addWidget(_editLength);
    _verticalLayout->addLayout(_horizontalLayout);
    // This connects the on_<objectName>_<signal> slots by the object names set above, so renaming
    // editLength or editData cuts those connections without any error.
    QMetaObject::connectSlotsByName(this);

    // The spin box's default range is 0..99, so only the maximum setter changes anything here. The
    // explicit visibility call covers the case where neither setter acts. The range 0..1 shows the
    // length controls.
    setMinimumLength(0);
    setMaximumLength(1);
    setLength(0);
    applyLengthVisibility();
}

std::vector<unsigned char> ByteArrayEdit::bytes() const
{
    return _editData->bytes();
}

void ByteArrayEdit::setBytes(const std::vector<unsigned char>& bytes)
{
    // The spin box value is set first, and its valueChanged slot sets a byte count kept within the
    // range. The next line then sets the full size before the bytes go in.
    _editLength->setValue(static_cast<int>(bytes.size()));
    _editData->setByteCount(static_cast<int>(bytes.size()));
    _editData->setBytes(bytes);
}

void ByteArrayEdit::setLength(int count)
{
    _editLength->setValue(count);
    _editData->setByteCount(count);
}

void ByteArrayEdit::setMinimumLength(int count)
{
    if (count == _editLength->minimum())
        return;
    _editLength->setMinimum(count);
    applyLengthVisibility();
}

void ByteArrayEdit::setMaximumLength(int count)
{
    if (count == _editLength->maximum())
        return;
    _editLength->setMaximum(count);
    applyLengthVisibility();
}

void ByteArrayEdit::setLiveUpdate(bool liveUpdate)
{
    _editData->setLiveUpdate(liveUpdate);
}

void ByteArrayEdit::emitBytesChanged()
{
    emit bytesChanged(bytes());
}

void ByteArrayEdit::on_editLength_valueChanged(int value)
{
    _editData->setByteCount(value);
}

void ByteArrayEdit::on_editData_bytesChanged(QByteArray byteArray)
{
    emit bytesChanged(byteArrayToBytes(byteArray));
}

void ByteArrayEdit::applyLengthVisibility()
{
    const bool adjustable = _editLength->minimum() != _editLength->maximum();
    _labelLength->setVisible(adjustable);
    _editLength->setVisible(adjustable);
}

}  // namespace qcl
