/*
 * Checks a chosen cipher or hash against what the session offers and, if it is not among the
 * usable ones, switches to the first that is. True means the choice was not found in the list;
 * false means it can stay, or that the session gave no list.
 */
#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXOptionData.h>
#include <Arcavel/VXSession.h>

#include <algorithm>
#include <optional>

namespace {

using AlgorithmList = std::vector<VXCryptoAlgPtr>;

/// The session's algorithms of one class; with `fips`, only those that have the `approval` flag, which are counted in
/// either case. Nothing when the session cannot tell.
std::optional<AlgorithmList> usableAlgorithms(VXSession* session, VXUINT32 algorithmClass, VXUINT32 approval, bool fips,
                                              VXUINT32& approvedCount)
{
    // Set before the early return, so the caller reads 0 even without a session.
    approvedCount = 0;
    const VXCryptoAlgIteratorPtr algorithms = session ? session->getCryptoAlgIterator(algorithmClass) : nullptr;
    if (!algorithms)
        return std::nullopt;

    AlgorithmList usable;
    while (const VXCryptoAlgPtr algorithm = algorithms->next()) {
        const bool approved = algorithm->flags() & approval;
        approvedCount += approved;
        if (approved || !fips)
            usable.push_back(algorithm);
    }
    // May be empty, which differs from nothing: the session answered, but no algorithm qualified.
    return usable;
}

} // namespace

VXUINT32 vxGetDefaultFIPS()
{
    return VX_FIPS_MODE_OFF;
}

VXBOOL vxAdjustEncryptionAlgorithm(VXSession* session, VXUINT32& algorithm, VXUINT32& keyLength,
                                   VXUINT32& approvedCount, bool fips)
{
    const auto ciphers = usableAlgorithms(session, VX_ALG_CLASS_CIPHER, VX_ALG_FLAG_FIPS, fips, approvedCount);
    const auto isRequested = [&](const VXCryptoAlgPtr& cipher) {
        return cipher->id() == algorithm &&
               ((cipher->flags() & VX_ALG_FLAG_FIXED_LENGTH) || cipher->length() == keyLength);
    };
    if (!ciphers || std::ranges::any_of(*ciphers, isRequested))
        return false;

    // Id and length come from the same entry so that they fit together; both become 0 when nothing
    // is usable.
    algorithm = ciphers->empty() ? 0 : ciphers->front()->id();
    keyLength = ciphers->empty() ? 0 : ciphers->front()->length();
    return true;
}

VXBOOL vxAdjustSigningAlgorithm(VXSession* session, VXUINT32& hash, VXUINT32& approvedCount, bool fips)
{
    const auto hashes = usableAlgorithms(session, VX_ALG_CLASS_HASH, VX_ALG_FLAG_FIPS_SIGN, fips, approvedCount);
    if (!hashes || std::ranges::any_of(*hashes, [&](const VXCryptoAlgPtr& each) { return each->id() == hash; }))
        return false;

    // With no usable hash the old value stays, yet the result is still true.
    if (!hashes->empty())
        hash = hashes->front()->id();
    return true;
}
