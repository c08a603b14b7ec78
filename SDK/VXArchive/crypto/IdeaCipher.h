#pragma once

#include "crypto/Cipher.h"

#include <array>

class VXCryptoKey;

/// IDEA in CBC or CFB mode. OpenPGP needs it, and OpenSSL is usually built without it.
class IdeaCipher final : public Cipher {
public:
    static constexpr VXUINT32 kBlockSize = 8;

    IdeaCipher(const VXCryptoKey& key, VXBOOL encrypt);
    ~IdeaCipher() override;

    void process(VXBytes in, LPBYTE out) override;

private:
    static constexpr std::size_t kRounds = 8;
    static constexpr std::size_t kKeysPerRound = 6;
    static constexpr std::size_t kOutputKeys = 4;
    using Schedule = std::array<VXUINT16, kRounds * kKeysPerRound + kOutputKeys>;

    void expandKey(VXBytes key);
    void invertSchedule();
    VXUINT64 transformBlock(VXUINT64 block) const;
    void processCBC(VXBytes in, LPBYTE out);
    void processCFB(VXBytes in, LPBYTE out);

    const bool m_encrypt;
    const bool m_feedback;
    Schedule m_schedule;
    /// The last block of cipher text. In CFB mode, the key stream, which cipher text replaces byte by byte.
    VXUINT64 m_chain;
    VXUINT32 m_keyStreamLeft = 0;
};
