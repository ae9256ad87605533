/*
 * Converts values between Poco's dynamic Var and QVariant in both directions, each function
 * testing for exact known types before falling back to generic handling. toQVariant dispatches on
 * the Var's typeid, and toVar on the QVariant's meta type id. Both pass remaining integers as
 * signed 32-bit and everything else as text. The byte-vector meta type id links the two:
 * toQVariant obtains it before wrapping a byte vector, and toVar compares against it after its
 * switch, because the id is not a compile-time constant that a case label could use.
 */
#include "core/VariantConversion.h"

#include <QColor>

namespace qcl {

QVariant toQVariant(const Poco::Dynamic::Var& value)
{
    if (value.isEmpty())
        return QVariant();
    const std::type_info& type = value.type();
    if (type == typeid(RGBType)) {
        const RGBType& rgb = value.extract<RGBType>();
        // RGBType carries no alpha, so the colour is always made opaque with 255.
        return QColor(rgb.red, rgb.green, rgb.blue, 255);
    }
    if (type == typeid(bool))
        return value.extract<bool>();
    if (type == typeid(Poco::UInt8))
        return QVariant::fromValue(static_cast<uchar>(value.extract<Poco::UInt8>()));
    if (type == typeid(Poco::UInt16))
        return QVariant::fromValue(static_cast<ushort>(value.extract<Poco::UInt16>()));
    if (type == typeid(Poco::UInt32))
        return QVariant::fromValue(static_cast<uint>(value.extract<Poco::UInt32>()));
    if (type == typeid(float))
        return QVariant::fromValue(value.extract<float>());
    if (type == typeid(double))
        return value.extract<double>();
    if (type == typeid(std::vector<unsigned char>)) {
        byteVectorMetaTypeId();
        return QVariant::fromValue(value.extract<std::vector<unsigned char>>());
    }
    // Reached only after the unsigned kinds above, so this catches the signed and wider integers;
    // an Int64 of 3000000000 lies outside Int32, and convert throws to the caller.
    if (value.isInteger())
        return QVariant::fromValue(value.convert<Poco::Int32>());
    return QString::fromStdString(value.convert<std::string>());
}

Poco::Dynamic::Var toVar(const QVariant& value)
{
    if (!value.isValid())
        return Poco::Dynamic::Var();
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::UInt:
        return static_cast<Poco::UInt32>(value.toUInt());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::UShort:
        return static_cast<Poco::UInt16>(value.value<ushort>());
    case QMetaType::UChar:
        return static_cast<Poco::UInt8>(value.value<uchar>());
    case QMetaType::Float:
        return value.toFloat();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QColor: {
        const QColor colour = value.value<QColor>();
        // Alpha is dropped: QColor(10, 20, 30, 128) comes back as the opaque RGBType{10, 20, 30}.
        return RGBType{static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                       static_cast<std::uint8_t>(colour.blue())};
    }
    default:
        break;
    }
    if (value.userType() == byteVectorMetaTypeId())
        return value.value<std::vector<unsigned char>>();
    // Any other kind Qt can turn into int lands here; a failed toInt yields Int32 0.
    if (value.canConvert(QMetaType::Int)) {
        bool ok = false;
        const int number = value.toInt(&ok);
        return static_cast<Poco::Int32>(ok ? number : 0);
    }
    return value.toString().toStdString();
}

}  // namespace qcl
