#pragma once

#include <Arcavel/VXCryptoAlg.h>

class ByteReader;
class ByteWriter;

/// An encryption method with a key length that suits it, and its flags.
struct EncryptSettings {
    /// Raises `VX_E_INVALID_PARAMETER` for a method that cannot be written. `keyLength` counts only where the
    /// method leaves a choice, and must then be 0 or one of its lengths.
    static EncryptSettings checked(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags);

    /// The three fields as option blobs hold them. What is read has not been checked.
    static EncryptSettings read(ByteReader& reader);
    void write(ByteWriter& writer) const;

    /// Returns the method, and stores the rest through the pointers that are not null.
    VX_ENCRYPT_METHOD report(VXUINT32* keyLengthOut, VXUINT32* flagsOut) const;

    VX_ENCRYPT_METHOD method = VX_ENCRYPT_METHOD_NONE;
    VXUINT16 keyLength = 0;
    VXUINT16 flags = 0;
};
