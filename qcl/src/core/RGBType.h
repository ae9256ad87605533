// The colour value of the SDK's property collections: red, green and blue without alpha, held by a
// Poco::Dynamic::Var through the holder below. Its text is "R , G, B"; every numeric, boolean,
// character and date conversion throws Poco::BadCastException ("RGBType -> Int8" and so on). The
// property editors turn it into a QColor and back (VariantConversion.h).
#pragma once

#include <Poco/Dynamic/VarHolder.h>

#include <cstdint>

namespace qcl {

struct RGBType
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

}  // namespace qcl

namespace Poco::Dynamic {

template <>
class VarHolderImpl<qcl::RGBType> : public VarHolder
{
public:
    explicit VarHolderImpl(const qcl::RGBType& value) : _value(value) {}

    VarHolder* clone(Placeholder<VarHolder>* holder = nullptr) const override { return cloneHolder(holder, _value); }
    const std::type_info& type() const override { return typeid(qcl::RGBType); }
    const qcl::RGBType& value() const { return _value; }

    void convert(std::string& text) const override;
    void convert(Int8& value) const override;
    void convert(Int16& value) const override;
    void convert(Int32& value) const override;
    void convert(Int64& value) const override;
    void convert(UInt8& value) const override;
    void convert(UInt16& value) const override;
    void convert(UInt32& value) const override;
    void convert(UInt64& value) const override;
    void convert(bool& value) const override;
    void convert(float& value) const override;
    void convert(double& value) const override;
    void convert(char& value) const override;
    void convert(DateTime& value) const override;
    void convert(LocalDateTime& value) const override;
    void convert(Timestamp& value) const override;

private:
    qcl::RGBType _value;
};

}  // namespace Poco::Dynamic
