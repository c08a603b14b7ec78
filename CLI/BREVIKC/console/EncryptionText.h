#pragma once

#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXString.h>

/// How something is encrypted, in the words of the headers, listings and security lines.
struct EncryptionText {
    VX_ENCRYPT_METHOD method = VX_ENCRYPT_METHOD_NONE;
    VXUINT32 keyLength = 0;
    VXUINT32 flags = 0;

    /// Of an item, of options, or of whatever else tells its method.
    template <class Source>
    static EncryptionText of(const Source& source)
    {
        EncryptionText text;
        text.method = source.getEncryptMethod(&text.keyLength, &text.flags);
        return text;
    }

    bool isTraditional() const { return method == VX_ENCRYPT_METHOD_TRADITIONAL; }
    /// Any other method that is known.
    bool isStrong() const;

    /// "AES (256)", for a column.
    VXString shortName() const;
    /// "recipients or a passphrase using AES (256-bit)".
    VXString keysAndCipher() const;
};
