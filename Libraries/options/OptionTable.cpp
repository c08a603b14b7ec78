#include "options/OptionTable.h"

#include "options/StringList.h"

Option<VXUINT32>& OptionTable::number(VXUINT32 id, VXUINT32& field, VXUINT32 mask)
{
    return add<VXUINT32>(
        id, [&field] { return field; }, [&field, mask](VXUINT32 value) { field = value & mask; });
}

Option<VXUINT32>& OptionTable::boolean(VXUINT32 id, VXUINT32& field)
{
    return number(id, field).writtenBy([&field](VXUINT32 value) { field = value != 0; });
}

Option<VXUINT64>& OptionTable::number64(VXUINT32 id, VXUINT64& field)
{
    return add<VXUINT64>(
        id, [&field] { return field; }, [&field](VXUINT64 value) { field = value; });
}

Option<VXUINT32>& OptionTable::flag(VXUINT32 id, FlagBits bits)
{
    const auto read = [bits] { return bits.isSet(); };
    const auto write = [bits](VXUINT32 value) { bits.set(value != 0); };
    return add<VXUINT32>(id, read, write).onWhenSet();
}

Option<VXCSTR>& OptionTable::text(VXUINT32 id, VXString& field)
{
    const auto read = [&field] { return field.str(); };
    const auto write = [&field](VXCSTR value) { assignText(field, value); };
    return add<VXCSTR>(id, read, write).restoresTo(nullptr);
}

Option<StringList*>& OptionTable::list(VXUINT32 id, StringList& field)
{
    const auto read = [&field] { return &field; };
    return add<StringList*>(id, read, nullptr).restoredBy([&field] { field.clear(); });
}

void assignText(VXString& field, VXCSTR text)
{
    if (text)
        field = text;
    else
        field.empty();
}
