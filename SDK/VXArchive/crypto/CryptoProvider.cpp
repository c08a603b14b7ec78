/*
 * Creates hashes, HMACs, symmetric keys and transforms from the algorithm table. The `createKey`
 * forms end in the one that takes raw key bytes, after deriving these from a hash or password or
 * drawing them at random. They take the key size from the table row, which is the size that
 * `CryptoKey` insists on. The free functions at the end give access to the provider and check or
 * strengthen algorithm ids.
 */
#include "crypto/CryptoProvider.h"

#include "crypto/CryptoCrypt.h"
#include "crypto/CryptoHMAC.h"
#include "crypto/CryptoHash.h"
#include "crypto/CryptoKey.h"
#include "crypto/KeyDerivation.h"

#include <Arcavel/VXSession.h>

#include <openssl/rand.h>

#include <algorithm>

namespace {

// Both ladders must run from short to long, because `vxAdjustAlgorithm` only climbs.
constexpr VXUINT16 kHashLadder[] = {VX_HASH_ALG_MD5, VX_HASH_ALG_SHA1, VX_HASH_ALG_SHA256, VX_HASH_ALG_SHA384,
                                    VX_HASH_ALG_SHA512};
constexpr VXUINT16 kCipherLadder[] = {VX_ENCRYPT_METHOD_AES128, VX_ENCRYPT_METHOD_AES256};

bool passesFilter(const AlgorithmRow& row, VXUINT32 filter)
{
    for (const VXUINT32 field : {VX_ALG_CLASS_MASK, VX_ALG_TYPE_MASK}) {
        // A field left at 0 in the filter matches every row; one that is set must match exactly.
        if ((filter & field) && (filter & field) != (row.id & field))
            return false;
    }
    const VXUINT32 wanted = vxGetCryptoAlgFlags(filter);
    // Flags do not matter for hashes. Other rows need one of the wanted flags, or the default flag
    // if the filter names none.
    return vxIsHashAlg(row.id) || (row.flags & (wanted ? wanted : VX_ALG_FLAG_DEFAULT));
}

const AlgorithmRow& requireDigest(VXUINT32 id)
{
    const AlgorithmRow& alg = vxRequireAlgorithm(id, 0);
    VX_RAISE_IF(!vxIsHashAlg(id), VX_E_INVALID_PARAMETER);
    return alg;
}

} // namespace

VXCryptoAlgIteratorPtr CryptoProvider::algorithmIterator(VXUINT32 filter) const
{
    const auto iterator = ObjectIterator<VXCryptoAlgPtr>::create();
    for (const AlgorithmRow& row : vxAlgorithmTable()) {
        if (passesFilter(row, filter) && row.isAllowed() && row.isAvailable())
            iterator->push_back(vxMake<CryptoAlgorithm>(row));
    }
    return iterator;
}

VXCryptoAlgPtr CryptoProvider::createAlgorithm(VXUINT32 id, VXUINT32 bits) const
{
    return vxMake<CryptoAlgorithm>(vxRequireAlgorithm(id, bits));
}

void CryptoProvider::getRandom(void* data, VXUINT32 size) const
{
    VX_RAISE_IF(!data || !size, VX_E_INVALID_PARAMETER);
    vxInitOpenSSL();
    VX_CHECK_OPENSSL(RAND_bytes_ex(nullptr, static_cast<LPBYTE>(data), size, 0), VX_E_CRYPTO_ERROR);
}

VXHashPtr CryptoProvider::createHash(VXUINT32 id) const
{
    return vxMake<CryptoHash>(requireDigest(id));
}

VXHashPtr CryptoProvider::createHMAC(VXUINT32 hashAlg, VXBytes key) const
{
    return vxMake<CryptoHMAC>(vxRequireAlgorithm(hashAlg, 0), key);
}

VXCryptoKeyPtr CryptoProvider::createKey(VXUINT32 id, VXBytes key, VXUINT32 bits, VXUINT32 mode) const
{
    return vxMake<CryptoKey>(vxRequireAlgorithm(id, bits), key, mode);
}

VXCryptoKeyPtr CryptoProvider::createKey(VXUINT32 id, VXHash* hash, VXUINT32 bits) const
{
    // A hash that does not offer `CryptoHash`, such as an HMAC, leads to a random key instead of a
    // derived one.
    if (!vx_qi<CryptoHash>(hash))
        return generateRandomKey(id, bits, VX_ENCRYPT_MODE_CBC);
    VXSimpleSecureBuffer key;
    key.allocate(vxRequireAlgorithm(id, bits).keySize());
    vxDeriveKeyFromHash(key, *hash, vxAlwaysExpandsKey(id));
    return createKey(id, key, bits, VX_ENCRYPT_MODE_CBC);
}

VXCryptoKeyPtr CryptoProvider::createKey(VXUINT32 id, VXBytes password, const VXKeyDerivation& derivation,
                                         VXUINT32 bits, VXUINT32 mode, VXBuffer* extra) const
{
    const VXUINT32 keySize = vxRequireAlgorithm(id, bits).keySize();
    VXSimpleSecureBuffer derived;
    // One derivation serves both results, with the size of `extra` on entry saying how much to
    // add. A 32-byte key with 18 extra bytes takes 50: the first 32 are the key, the rest go to
    // `extra`.
    derived.resize(VXUINT64{keySize} + (extra ? extra->size() : 0));
    vxRunPBKDF2(derived, password, derivation);
    if (extra) {
        extra->markSecret();
        std::ranges::copy(derived.bytes().subspan(keySize), extra->begin());
    }
    return createKey(id, derived.bytes().first(keySize), bits, mode);
}

VXCryptoKeyPtr CryptoProvider::generateRandomKey(VXUINT32 id, VXUINT32 bits, VXUINT32 mode) const
{
    VXSimpleSecureBuffer key;
    key.allocate(vxRequireAlgorithm(id, bits).keySize());
    getRandom(key.data(), key.size());
    return createKey(id, key, bits, mode);
}

VXPtr<VXDataTransform> CryptoProvider::createTransform(VXBOOL encrypt, const VXCryptoKey* key, VXBytes iv) const
{
    VX_RAISE_IF(!key, VX_E_INVALID_PARAMETER);
    // Works on a clone, so that setting the IV leaves the caller's key unchanged. Without `iv` the
    // clone keeps the IV of the key.
    const VXCryptoKeyPtr keyed = key->clone();
    if (!iv.empty())
        keyed->setIV(iv);
    return vxMake<CryptoCrypt>(*keyed, encrypt);
}

VXCryptoProviderPtr vxGetDefaultProvider()
{
    static const VXCryptoProviderPtr provider = vxMake<CryptoProvider>();
    return provider;
}

VXCryptoProvider& vxGetCryptoProvider(VXSession* session)
{
    // The session itself has to offer the provider interface; one that does not raises here.
    auto* provider = vx_qi<VXCryptoProvider>(session);
    VX_RAISE_IF(!provider, VX_E_INVALID_PARAMETER);
    return *provider;
}

void vxGetRandom(VXSession* session, VXBuffer& buffer, VXUINT32 count)
{
    const VXCryptoProvider& provider = vxGetCryptoProvider(session);
    buffer.allocate(count);
    // A `count` of 0 raises, since `getRandom` takes no empty request.
    provider.getRandom(buffer.data(), count);
}

VXBOOL vxIsValidAlg(VXSession* session, VXUINT32 id)
{
    return session && std::ranges::any_of(vxAlgorithmTable(), [id](const AlgorithmRow& row) {
               // Unlike `algorithmIterator`, this does not ask for `isAvailable`, so an id can be
               // valid here and still not be listed there.
               return row.id == id && passesFilter(row, 0) && row.isAllowed();
           });
}

VXUINT16 vxAdjustAlgorithm(const VXCryptoProvider* provider, VXUINT32 bits, VXUINT16 id)
{
    using Ladder = std::span<const VXUINT16>;
    const Ladder ladder = vxIsHashAlg(id) ? Ladder(kHashLadder) : Ladder(kCipherLadder);
    auto step = std::ranges::find(ladder, id);
    // An id that is on neither ladder, AES-192 for one, comes back unchanged.
    if (!provider || bits == 0 || step == ladder.end())
        return id;
    // SHA-1 with 256 bits wanted moves from 160 to SHA-256 and stops. The test for the last step
    // keeps a demand for 1024 bits at SHA-512 instead of running off the ladder.
    while (provider->createAlgorithm(*step, 0)->length() < bits && *step != ladder.back())
        ++step;
    return *step;
}
