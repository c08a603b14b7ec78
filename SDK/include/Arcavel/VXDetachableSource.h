#pragma once

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXObject.h>

class VXSession;

/// Something that reads from a file which it can close for a while. The file is opened again when it is next needed,
/// and must then be unchanged.
class VXDetachableSource : public VXInterface<VXDetachableSource, VX_IID_DETACHABLE_SOURCE> {
public:
    /// Closes the file, and remembers its size, its date and, unless `hashAlg` is 0, a hash of its content.
    /// False when the source is not a named file; it then stays open.
    virtual VXBOOL detachSource(VXUINT16 hashAlg, VXSession* session) = 0;
    virtual VXUINT16 getSourceHashAlg() const = 0;
    virtual const VXBuffer* getSourceHash() const = 0;
};
