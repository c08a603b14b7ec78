#pragma once

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXDataTransform.h>

#include <functional>

/// A public-key operation as a transform. Each call is one whole block, and must be marked as final.
class KeyTransform final : public VXDataTransform {
public:
    /// Turns at most `inputSize` bytes into at most `outputSize`, or raises. It keeps its key alive.
    using Operation = std::function<VXBuffer(VXBytes)>;

    KeyTransform(VXUINT32 inputSize, VXUINT32 outputSize, Operation operation)
        : m_inputSize(inputSize), m_outputSize(outputSize), m_operation(std::move(operation))
    {}

    VXUINT32 capabilities() const override { return 0; }
    VXUINT32 inputBlockSize() const override { return m_inputSize; }
    VXUINT32 outputBlockSize() const override { return m_outputSize; }
    VXUINT32 transform(const void* in, VXUINT32 inSize, void* out, VXUINT32 room, VXBOOL final) override;

private:
    const VXUINT32 m_inputSize;
    const VXUINT32 m_outputSize;
    const Operation m_operation;
};

// RSA transforms around an operation on big-endian blocks of `blockSize` bytes. The cipher text is stored in reverse,
// or with VXKeyPair::IMPORT_EXPORT_PGP in `flags` as an MPI.

VXPtr<VXDataTransform> vxCreateRSAPublicTransform(VXUINT32 blockSize, VXUINT32 flags, KeyTransform::Operation encrypt);
VXPtr<VXDataTransform> vxCreateRSAPrivateTransform(VXUINT32 blockSize, VXUINT32 flags, KeyTransform::Operation decrypt);
