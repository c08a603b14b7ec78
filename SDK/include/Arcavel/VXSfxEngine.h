#pragma once

#include <Arcavel/VXObject.h>

class VXStream;

/// The program that is put in front of an archive to make it self-extracting.
class VXSfxEngine : public VXInterface<VXSfxEngine, VX_IID_SFX_ENGINE> {
public:
    virtual VXUINT64 getSize() = 0;
    /// Writes the stub at the position of `target`.
    virtual void save(VXStream* target) = 0;
};
