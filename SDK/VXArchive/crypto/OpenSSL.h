#pragma once

#include <Arcavel/VXException.h>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

// What every user of OpenSSL shares: its start-up, its errors, owners for its handles, and DER coding.

/// Starts OpenSSL, once and without a configuration file. Must precede every other use of it, or of a library on top of
/// it. Thread-safe.
void vxInitOpenSSL();

/// "OpenSSL error: " and the reason of this thread's latest error, which stays queued.
VXString vxGetOpenSSLMessage() noexcept;

/// As `vxRaise`, with OpenSSL's reason after the condition. Empties the error queue.
[[noreturn, gnu::cold]] void vxRaiseOpenSSL(VXUINT32 status, const char* condition,
                                            std::source_location where = std::source_location::current());

/// Raises `status` unless `result`, a number or a pointer that OpenSSL returned, means success.
#define VX_CHECK_OPENSSL(result, status) (vxSucceeded(result) ? void() : vxRaiseOpenSSL(status, "!" #result))

constexpr bool vxSucceeded(long result)
{
    return result > 0;
}

constexpr bool vxSucceeded(const void* result)
{
    return result != nullptr;
}

/// Brackets calls that may well fail: starts OpenSSL, and leaves no error queued for a later call to trip over.
class OpenSSLScope {
public:
    OpenSSLScope() { vxInitOpenSSL(); }
    OpenSSLScope(const OpenSSLScope&) = delete;
    OpenSSLScope& operator=(const OpenSSLScope&) = delete;
    ~OpenSSLScope() { ERR_clear_error(); }
};

template <auto Free>
struct FreeWith {
    void operator()(auto* handle) const { Free(handle); }
};

/// Owns a handle of a C library.
template <class Handle, auto Free>
using AutoClose = std::unique_ptr<Handle, FreeWith<Free>>;

using BIGNUM_Auto = AutoClose<BIGNUM, BN_clear_free>;
using BIO_Auto = AutoClose<BIO, BIO_free>;
using BN_CTX_Auto = AutoClose<BN_CTX, BN_CTX_free>;
using EVP_CIPHER_CTX_Auto = AutoClose<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using EVP_PKEY_Auto = AutoClose<EVP_PKEY, EVP_PKEY_free>;
using EVP_PKEY_CTX_Auto = AutoClose<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

/// Gives a newly made handle to its owner; raises VX_E_OUT_OF_MEMORY when there is none.
template <class Owner>
Owner vxOwn(typename Owner::pointer handle)
{
    VX_CHECK_OPENSSL(handle, VX_E_OUT_OF_MEMORY);
    return Owner(handle);
}

/// Another owner of the same key.
EVP_PKEY_Auto vxShareKey(EVP_PKEY* key);

/// A source of `bytes`, which must outlive it.
BIO_Auto vxReadingBIO(VXBytes bytes);

/// What an `i2d` function makes of `object`.
template <class Object, class Encoder>
VXBuffer vxEncodeDER(Object* object, Encoder encode)
{
    const int size = encode(object, nullptr);
    VX_CHECK_OPENSSL(size, VX_E_CRYPTO_ERROR);
    VXBuffer der;
    der.resize(size);
    LPBYTE position = der.data();
    VX_CHECK_OPENSSL(encode(object, &position), VX_E_CRYPTO_ERROR);
    return der;
}

/// What a `d2i` function makes of the start of `der`; empty when that is malformed, or with `whole`, when anything
/// follows it.
template <class Owner, class Decoder>
Owner vxDecodeDER(VXBytes der, Decoder decode, bool whole = false)
{
    const OpenSSLScope scope;
    LPCBYTE position = der.data();
    Owner object(der.empty() ? nullptr : decode(nullptr, &position, static_cast<long>(der.size())));
    if (whole && position != der.data() + der.size())
        return Owner();
    return object;
}

BIGNUM_Auto vxNewNumber();
/// Both are big-endian. The bytes have no leading zeros and are marked as secret.
BIGNUM_Auto vxNumberFromBytes(VXBytes bytes);
VXBuffer vxNumberToBytes(const BIGNUM* number);
