#include "crypto/OpenSSL.h"

#include <Arcavel/VXCryptoAlg.h>

#include <openssl/provider.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> g_fips = false;

constexpr int kKeepFallbacks = 1;

/// Needs no locale, so that an error can be raised at any time.
VXString widen(const char* text)
{
    VXString wide;
    for (const char character : std::string_view(text ? text : ""))
        wide += static_cast<VXCHAR>(static_cast<VXBYTE>(character));
    return wide;
}

} // namespace

void vxInitOpenSSL()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // No clean-up at exit: static objects release their keys after that.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
        OSSL_PROVIDER_try_load(nullptr, "default", kKeepFallbacks);
        // DES, RC2, RC4 and CAST5, for old archives and old PKCS #12 files. We do without when it is not installed.
        OSSL_PROVIDER_try_load(nullptr, "legacy", kKeepFallbacks);
        ERR_clear_error();
    });
}

VXBOOL vxIsFIPS()
{
    return g_fips;
}

void vxSetFIPS()
{
    g_fips = true;
}

VXBOOL vxEnterFIPS()
{
    const OpenSSLScope scope;
    // Asking for FIPS algorithms succeeds even without their provider, and would make every later fetch fail.
    if (!OSSL_PROVIDER_try_load(nullptr, "fips", kKeepFallbacks) || !EVP_default_properties_enable_fips(nullptr, 1))
        return false;
    vxSetFIPS();
    return true;
}

VXString vxGetOpenSSLMessage() noexcept
{
    VXString message;
    try {
        vxInitOpenSSL();
        message = L"OpenSSL error: ";
        message += widen(ERR_reason_error_string(ERR_peek_last_error()));
    } catch (const VXException&) {
        // Out of memory: what there is of the message must do.
    }
    return message;
}

void vxRaiseOpenSSL(VXUINT32 status, const char* condition, std::source_location where)
{
    const VXString reason = vxFormatMessage(L"%1\n%2\n", widen(condition), vxGetOpenSSLMessage());
    ERR_clear_error();
    throw VXException(status, vxFormatErrorMessage(status, reason, widen(where.function_name())));
}

EVP_PKEY_Auto vxShareKey(EVP_PKEY* key)
{
    VX_CHECK_OPENSSL(EVP_PKEY_up_ref(key), VX_E_CRYPTO_ERROR);
    return EVP_PKEY_Auto(key);
}

BIO_Auto vxReadingBIO(VXBytes bytes)
{
    VX_RAISE_IF(bytes.size() > INT_MAX, VX_E_INVALID_PARAMETER);
    vxInitOpenSSL();
    const void* data = bytes.empty() ? "" : static_cast<const void*>(bytes.data());
    return vxOwn<BIO_Auto>(BIO_new_mem_buf(data, static_cast<int>(bytes.size())));
}

BIGNUM_Auto vxNewNumber()
{
    vxInitOpenSSL();
    return vxOwn<BIGNUM_Auto>(BN_secure_new());
}

BIGNUM_Auto vxNumberFromBytes(VXBytes bytes)
{
    BIGNUM_Auto number = vxNewNumber();
    if (!bytes.empty())
        VX_CHECK_OPENSSL(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), number.get()), VX_E_OUT_OF_MEMORY);
    return number;
}

VXBuffer vxNumberToBytes(const BIGNUM* number)
{
    VXBuffer bytes;
    bytes.markSecret();
    bytes.resize(BN_num_bytes(number));
    if (!bytes.isEmpty())
        BN_bn2bin(number, bytes.data());
    return bytes;
}
