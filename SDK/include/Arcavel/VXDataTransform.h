#pragma once

#include <Arcavel/VXObject.h>

/// What `VXDataTransform::capabilities` answers.
inline constexpr VXUINT32 VX_TRANSFORM_MANY_BLOCKS = 0x1;      ///< One call may cover any number of blocks.
inline constexpr VXUINT32 VX_TRANSFORM_HOLDS_LAST_BLOCK = 0x4; ///< Output lags a block behind, to remove the padding.

/// Turns one message into another, piece by piece: a cipher or a public-key operation, in one direction.
class VXDataTransform : public VXInterface<VXDataTransform, VX_IID_DATA_TRANSFORM> {
public:
    virtual VXUINT32 capabilities() const = 0;
    /// The units that input and output come in; 0 or 1 for a transform without blocks.
    virtual VXUINT32 inputBlockSize() const = 0;
    virtual VXUINT32 outputBlockSize() const = 0;
    /// Returns the number of bytes written to `out`. The state carries over from call to call until the one with
    /// `final`, which adds or removes the padding.
    virtual VXUINT32 transform(const void* in, VXUINT32 inLength, void* out, VXUINT32 outCapacity, VXBOOL final) = 0;
};
