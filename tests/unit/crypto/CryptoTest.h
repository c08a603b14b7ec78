/*
 * Gives the crypto tests a session, the provider reached through it and a temporary folder in
 * which the openssl command can work on files. Its helpers hash a text, read a digest as hex, and
 * drive a transform piece by piece.
 */
#pragma once

#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXDataTransform.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXSession.h>

class CryptoTest : public testing::Test {
protected:
    VXHashPtr digestOf(VXUINT32 alg, std::string_view data) const
    {
        const VXHashPtr hash = vxCreateHash(m_session, alg);
        hash->calculate(data.data(), data.size());
        return hash;
    }

    static std::string valueOf(VXHash* hash)
    {
        VXBuffer value;
        hash->getHashValue(value);
        return toHex(value);
    }

    /// Runs a whole message through `transform`, `step` bytes at a time.
    static std::string run(VXDataTransform* transform, std::string_view input, std::size_t step = 1000)
    {
        std::string output;
        // The body runs at least once, so an empty message still gets its final call, in which
        // padding is written.
        for (bool last = false; !last;) {
            const std::string_view piece = input.substr(0, step);
            input.remove_prefix(piece.size());
            last = input.empty();
            // In place, as the harder case.
            std::string buffer(piece);
            // A call can return more than it is given: a block held back earlier and a block of
            // padding.
            buffer.resize(piece.size() + 2 * transform->outputBlockSize());
            output.append(buffer.data(),
                          transform->transform(buffer.data(), piece.size(), buffer.data(), buffer.size(), last));
        }
        return output;
    }

    // Declared before m_provider, whose initializer uses it.
    const VXPtr<VXSession> m_session = vxCreateSession();
    const VXCryptoProvider& m_provider = vxGetCryptoProvider(m_session);
    const TempFolder m_folder;
};
