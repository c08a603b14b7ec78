#pragma once

#include <Arcavel/VXStream.h>

/// What the 7-Zip library wants to know while it opens or extracts an archive. The calls come one at a time, but not
/// always on the caller's thread. What they raise ends the operation, which then raises it again.
class SevenZipCallbacks {
public:
    /// False refuses.
    virtual bool getPassword(VXSimpleSecureString& password) = 0;

    /// False passes over the entry. One that `isLost` is known to fail, and brings no data.
    virtual bool beginEntry(VXUINT32 /*index*/, bool /*isLost*/) { return false; }
    /// The next data of the entry that was begun.
    virtual void write(VXBytes) {}
    /// Only for an entry that was begun. `result` is `VX_S_OK` or what the library found wrong with it.
    virtual void endEntry(VXUINT32 /*result*/) {}

protected:
    ~SevenZipCallbacks() = default;
};
