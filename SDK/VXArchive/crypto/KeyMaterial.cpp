#include "crypto/KeyDerivation.h"
#include "streams/TransformStream.h"

#include <Arcavel/VXDataTransform.h>
#include <Arcavel/VXHash.h>

namespace {

class KeyMaterial final : public VXKeyMaterial {
public:
    explicit KeyMaterial(VXBytes key) : m_key(key) {}

    VXUINT32 exportKey(VXBuffer& out) const override
    {
        out = m_key;
        return out.size();
    }

    VXUINT32 importKey(VXBytes key) override
    {
        m_key = VXSimpleSecureBuffer(key);
        return m_key.size();
    }

private:
    VXSimpleSecureBuffer m_key;
};

VXSimpleSecureBuffer allocateKey(VXSession* session, VXUINT32 alg)
{
    VX_RAISE_IF(!vxIsValidAlg(session, alg), VX_E_CRYPTO_NO_ALGORITHM);
    VXSimpleSecureBuffer key;
    key.allocate(vxGetKeySize(alg));
    return key;
}

VXSimpleSecureBuffer bytesOf(const VXKeyMaterial* material)
{
    VX_RAISE_IF(!material, VX_E_INVALID_PARAMETER);
    VXSimpleSecureBuffer key;
    material->exportKey(key);
    return key;
}

} // namespace

VXKeyMaterialPtr vxCreateKeyMaterial(VXSession* session, VXUINT32 alg)
{
    if (!session || alg == 0)
        return vxMake<KeyMaterial>(VXBytes());
    VXSimpleSecureBuffer key = allocateKey(session, alg);
    vxGetCryptoProvider(session).getRandom(key.data(), key.size());
    return vxMake<KeyMaterial>(key);
}

VXKeyMaterialPtr vxDeriveKeyPBKDF2(VXSession* session, VXBytes password, VXBytes salt, VXUINT32 iterations,
                                   VXUINT32 alg)
{
    VXSimpleSecureBuffer key = allocateKey(session, alg);
    vxRunPBKDF2(key, password, {salt, iterations, VX_HASH_ALG_SHA1});
    return vxMake<KeyMaterial>(key);
}

VXKeyMaterialPtr vxDeriveKeyCAPI(VXSession* session, VXBytes password, VXUINT32 alg)
{
    VX_RAISE_IF(!session || password.empty(), VX_E_INVALID_PARAMETER);
    VXSimpleSecureBuffer key = allocateKey(session, alg);
    const VXHashPtr hash = vxGetCryptoProvider(session).createHash(VX_HASH_ALG_SHA1);
    hash->calculate(password.data(), static_cast<VXUINT32>(password.size()));
    vxDeriveKeyFromHash(key, *hash, vxAlwaysExpandsKey(alg));
    return vxMake<KeyMaterial>(key);
}

VXUINT32 vxCreateIV(VXSession* session, VXBuffer& iv, VXUINT32 alg)
{
    vxGetRandom(session, iv, vxGetKeySize(alg));
    return iv.size();
}

VXPtr<VXDataTransform> vxCreateTransform(VXSession* session, VXBOOL encrypt, const VXKeyMaterial* key, VXBytes iv,
                                         VXUINT32 alg, VXUINT32 mode)
{
    const VXCryptoProvider& provider = vxGetCryptoProvider(session);
    return provider.createTransform(encrypt, provider.createKey(alg, bytesOf(key), 0, mode), iv);
}

VXStreamPtr vxCreateTransformStream(VXStream* stream, VXDataTransform* transform)
{
    constexpr VXUINT32 kBufferSize = 64 * 1024;
    return TransformStream::create(transform, stream, kBufferSize);
}

VXHashPtr vxCreateHMAC(VXSession* session, const VXKeyMaterial* key, VXUINT32 alg)
{
    return vxGetCryptoProvider(session).createHMAC(alg, bytesOf(key));
}
