/*
 * Registers the SDK pointer types with Qt's meta-type system once, and gives byte vectors
 * data-stream operators that write a 32-bit count followed by one byte each.
 */
#include "vormek/access/connection/PortMetaTypes.h"

#include "core/ByteVector.h"

#include <QDataStream>

QDataStream& operator<<(QDataStream& stream, const std::vector<unsigned char>& bytes)
{
    stream << static_cast<qint32>(bytes.size());
    for (unsigned char byte : bytes)
        stream << static_cast<quint8>(byte);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, std::vector<unsigned char>& bytes)
{
    qint32 count = 0;
    stream >> count;
    // Stops at a stream error, so a short stream leaves only the bytes read so far; bytes are
    // appended to what the vector already held.
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i)
    {
        quint8 byte = 0;
        stream >> byte;
        bytes.push_back(byte);
    }
    return stream;
}

namespace qcl {

void registerPortMetaTypes()
{
    // Static local initialisation runs the lambda once even under concurrent calls; the connector
    // pointer is registered under both spellings so queued signals written either way resolve.
    static const bool registered = [] {
        qRegisterMetaType<PacketPtr>("PacketPtr");
        qRegisterMetaType<ConnectorPtr>("vormek::connector::Connector::Ptr");
        qRegisterMetaType<ConnectorPtr>("ConnectorPtr");
        byteVectorMetaTypeId();
        qRegisterMetaTypeStreamOperators<std::vector<unsigned char>>("std::vector<unsigned char>");
        return true;
    }();
    (void)registered;
}

}  // namespace qcl
