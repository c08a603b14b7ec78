#include "strings/MultiString.h"

#include <Arcavel/VXException.h>

namespace {

/// Counts characters, and stores them when it has somewhere to.
struct Output {
    VXSTR text;
    VXUINT32 count = 0;

    void put(VXCHAR character)
    {
        if (text)
            text[count] = character;
        ++count;
    }
};

} // namespace

VXUINT32 vxMultiStringEncode(VXSTR out, VXCSTR multi, VXCHAR delimiter)
{
    VX_RAISE_IF(!multi || !delimiter, VX_E_INVALID_PARAMETER, "!input || !delimit");
    Output output{out};
    for (; multi[0] != 0 || multi[1] != 0; ++multi) {
        if (*multi == 0 || *multi == delimiter)
            output.put(delimiter);
        // The first character of a later text is never doubled; stored option files rely on that.
        if (*multi == 0)
            ++multi;
        output.put(*multi);
    }
    output.put(0);
    return output.count;
}

VXUINT32 vxMultiStringDecode(VXSTR out, VXCSTR delimited, VXCHAR delimiter)
{
    VX_RAISE_IF(!delimited || !delimiter, VX_E_INVALID_PARAMETER, "!input || !delimit");
    Output output{out};
    for (; *delimited != 0; ++delimited) {
        if (*delimited != delimiter)
            output.put(*delimited);
        else if (delimited[1] == delimiter)
            output.put(*++delimited);
        else
            output.put(0);
    }
    output.put(0);
    output.put(0);
    return output.count;
}
