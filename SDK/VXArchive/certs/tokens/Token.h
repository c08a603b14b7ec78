#pragma once

#include "certs/tokens/TokenModule.h"

#include <mutex>

class VXSession;

/// A session with one token. Thread-safe.
class Token {
public:
    /// A certificate or a public key, as far as it can be read without logging in.
    struct PublicObject {
        VXBuffer id; ///< Shared with the private key.
        VXString label;
        VXBuffer certificate;
        VXBuffer modulus;
        VXBuffer exponent;
    };

    /// Raises VX_E_CRYPTO_NO_PROVIDER when the slot has no usable token.
    Token(std::shared_ptr<TokenModule> module, CK_SLOT_ID slot);
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token();

    const VXString& getLabel() const { return m_label; }
    /// The objects of the class CKO_CERTIFICATE or CKO_PUBLIC_KEY.
    std::vector<PublicObject> list(CK_OBJECT_CLASS objectClass);

    // RSA with the private key `id`. These log in first, and raise VX_E_CRYPTO_IMPORT_KEY when that fails or there is
    // no such key. The result is empty when the token refuses the operation.
    VXBuffer sign(VXSession* session, VXBytes id, VXBytes digestInfo);
    VXBuffer decrypt(VXSession* session, VXBytes id, VXBytes block, VXBOOL oaep);

private:
    VXBuffer useKey(VXSession* session, VXBytes id, CK_MECHANISM mechanism, CK_C_SignInit start, CK_C_Sign finish,
                    VXBytes input);
    VXBOOL logIn(VXSession* session, CK_USER_TYPE user);
    std::vector<CK_OBJECT_HANDLE> find(CK_OBJECT_CLASS objectClass, VXBytes id = {}) const;
    /// Empty when the object does not have it.
    VXBuffer attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const;

    const std::shared_ptr<TokenModule> m_module;
    const CK_FUNCTION_LIST& m_api;
    CK_FLAGS m_flags = 0;
    VXString m_label;
    CK_SESSION_HANDLE m_session = CK_INVALID_HANDLE;

    std::mutex m_lock;
    bool m_loggedIn = false;
    bool m_pinRefused = false; ///< A token locks itself after a few wrong PINs, so one is tried only once.
};
