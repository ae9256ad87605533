// ModuleApplication: the application layer of the simulated KNX module, the device's own data and
// the management services on it. It takes one APDU at the access level the transport layer grants
// and gives the answer APDU, if the service has one; it knows nothing of connections, timing,
// threads or faults (SimulatedModule wraps it with those and guards it with its lock).
//
// Services: A_DeviceDescriptor_Read (type 0), A_Authorize_Request, A_Key_Write,
// A_PropertyValue_Read/Write, A_PropertyDescription_Read, A_PropertyExtValue_Read/WriteCon/WriteUnCon,
// A_PropertyExtDescription_Read, A_FunctionPropertyCommand/StateRead and their extended forms,
// A_Memory_Read/Write, A_Restart, and as broadcast in programming mode A_IndividualAddress_Read/Write.
// Refusals follow the device side of KNX: count 0 in property and memory answers, level 0xFF in
// A_Key_Response, descriptor type 0x3F for an unknown descriptor, and in the extended answers a
// return code: 0xFD unknown object or property, 0xFC no access, 0xFB read-only, 0xF7 element range,
// 0xFE data length that does not fit the elements.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace talvo::test {

class ModuleApplication
{
public:
    using Bytes = std::vector<unsigned char>;
    using FunctionHandler = std::function<Bytes(bool command, const Bytes& data)>;

    static constexpr unsigned char MaxLevel = 15;

    struct Property
    {
        Bytes value;
        unsigned int elementSize = 1;
        bool writable = true;
        unsigned char type = 0;
        std::optional<unsigned short> maxElements;  // the current element count when not described
        unsigned char readLevel = MaxLevel;
        unsigned char writeLevel = MaxLevel;
        unsigned short mainDpt = 0;
        unsigned short subDpt = 0;

        unsigned int elements() const;
        unsigned int maximum() const;
    };

    // What serving one APDU gives.
    struct Outcome
    {
        std::optional<Bytes> answer;
        bool broadcastAnswer = false;          // the answer goes to everyone (A_IndividualAddress_Response)
        std::optional<unsigned char> granted;  // the level an authorization grants
        bool restart = false;
    };

    explicit ModuleApplication(unsigned short address);

    // apdu: the APCI bytes (TPCI bits cleared) and what follows; broadcast: sent to group 0/0/0.
    Outcome serve(const Bytes& apdu, unsigned char level, bool broadcast);

    // Device data (the module sets these under its lock).
    unsigned short address;
    unsigned short maskVersion = 0x07B0;
    std::map<unsigned char, unsigned int> keys;
    // A_Key_Write is refused (level 0xFF) at every level, and no key changes.
    bool keysFixed = false;
    unsigned char freeLevel = MaxLevel;
    std::map<std::pair<unsigned char, unsigned short>, Property> properties;  // object index, PID
    std::map<unsigned char, unsigned short> objectTypes;                      // object index -> type
    std::map<std::pair<unsigned char, unsigned short>, FunctionHandler> functions;
    std::map<unsigned short, unsigned char> memory;
    unsigned char memoryReadLevel = MaxLevel;
    unsigned char memoryWriteLevel = MaxLevel;
    bool verifyMode = false;
    bool programmingMode = false;
    unsigned int restarts = 0;

    Property* findProperty(unsigned char objectIndex, unsigned short propertyId);
    std::optional<unsigned char> findObject(unsigned short objectType, unsigned short objectInstance) const;
    // The object of that type and instance, created at the next free index when missing.
    unsigned char objectFor(unsigned short objectType, unsigned short objectInstance);
    Bytes readMemory(unsigned short address, unsigned int size) const;
    void writeMemory(unsigned short address, const Bytes& bytes);

private:
    Outcome serveMemoryRead(unsigned char count, const Bytes& data, unsigned char level) const;
    Outcome serveMemoryWrite(unsigned char count, const Bytes& data, unsigned char level);
    Outcome serveAuthorize(const Bytes& data) const;
    Outcome serveKeyWrite(const Bytes& data, unsigned char level);
    Outcome servePropertyRead(const Bytes& data, unsigned char level);
    Outcome servePropertyWrite(const Bytes& data, unsigned char level);
    Outcome servePropertyDescription(const Bytes& data);
    Outcome servePropertyExtRead(const Bytes& data, unsigned char level);
    Outcome servePropertyExtWrite(const Bytes& data, unsigned char level, bool confirmed);
    Outcome servePropertyExtDescription(const Bytes& data);
    Outcome serveFunctionProperty(const Bytes& data, bool command);
    Outcome serveFunctionPropertyExt(const Bytes& data, bool command);

    // The property at an object type and instance and a PID, if there is one.
    Property* findExtProperty(unsigned short objectType, unsigned short objectInstance, unsigned short propertyId);
};

}  // namespace talvo::test
