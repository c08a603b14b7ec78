#pragma once

#include "core/SharedLibrary.h"

#include <p11-kit/pkcs11.h>

#include <vector>

/// A PKCS #11 module, loaded and initialised for as long as this object lives.
class TokenModule {
public:
    /// Raises VX_E_CRYPTO_NO_PROVIDER when the file is no working module.
    explicit TokenModule(const std::string& path);
    TokenModule(const TokenModule&) = delete;
    TokenModule& operator=(const TokenModule&) = delete;
    ~TokenModule();

    const CK_FUNCTION_LIST& functions() const { return *m_functions; }
    /// The slots that hold a token.
    std::vector<CK_SLOT_ID> slots() const;

private:
    const SharedLibrary m_library;
    CK_FUNCTION_LIST* m_functions = nullptr;
    bool m_initializedHere = false;
};
