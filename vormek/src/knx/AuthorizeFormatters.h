// Payloads of the access-level services behind the APCI byte: A_Authorize_Request (reserved 0,
// 32-bit key), A_Authorize_Response (level), A_Key_Write (level, key) and A_Key_Response (level).
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/UIntFormatter.h"

namespace vormek::knx {

class Authorize_Request_Formatter : public Formatter
{
public:
    Authorize_Request_Formatter()
    {
        addFormatter(&_reserved);
        addFormatter(&_key);
    }

    unsigned int getKey() const { return _key.getValue(); }
    void setKey(unsigned int key) { _key.setValue(key); }

private:
    ByteFormatter _reserved;
    UIntFormatter _key;
};

// The access level granted.
class Authorize_Response_Formatter : public ByteFormatter
{
};

class Key_Write_Formatter : public Formatter
{
public:
    Key_Write_Formatter()
    {
        addFormatter(&_level);
        addFormatter(&_key);
    }

    unsigned char getLevel() const { return _level.getValue(); }
    void setLevel(unsigned char level) { _level.setValue(level); }
    unsigned int getKey() const { return _key.getValue(); }
    void setKey(unsigned int key) { _key.setValue(key); }

private:
    ByteFormatter _level;
    UIntFormatter _key;
};

// The level whose key was written.
class Key_Response_Formatter : public ByteFormatter
{
};

}  // namespace vormek::knx
