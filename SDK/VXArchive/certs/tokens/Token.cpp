/*
 * Lists the public objects of a PKCS #11 token and performs RSA operations with its private keys.
 * One session with the token serves all calls, and the mutex is held for a whole listing or key
 * operation, because the steps of a search or a signature must not mix with those of another
 * thread. Logging in is put off until a private key is needed.
 */
#include "certs/tokens/Token.h"

#include "certs/KeyPassphrase.h"
#include "certs/x509/X509Name.h"

#include <Arcavel/VXListeners.h>

namespace {

/// Room for the result of an RSA key of 16,384 bits.
constexpr VXUINT32 kLargestBlock = 2048;

} // namespace

Token::Token(std::shared_ptr<TokenModule> module, CK_SLOT_ID slot)
    : m_module(std::move(module)), m_api(m_module->functions())
{
    CK_TOKEN_INFO info{};
    VX_RAISE_IF(m_api.C_GetTokenInfo(slot, &info) != CKR_OK, VX_E_CRYPTO_NO_PROVIDER);
    m_flags = info.flags;
    m_label = vxPrintableText(info.label).trim();
    // Opened last: when the constructor raises, the destructor does not run, and here there is no
    // session left to close.
    VX_RAISE_IF(m_api.C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &m_session) != CKR_OK,
                VX_E_CRYPTO_NO_PROVIDER);
}

Token::~Token()
{
    // The module is released only after this body, so it is still loaded for this call.
    m_api.C_CloseSession(m_session);
}

std::vector<Token::PublicObject> Token::list(CK_OBJECT_CLASS objectClass)
{
    // The private helpers take no lock themselves. They count on the caller holding it, since a
    // std::mutex cannot be locked twice by one thread.
    const std::scoped_lock guard(m_lock);
    std::vector<PublicObject> objects;
    for (const CK_OBJECT_HANDLE handle : find(objectClass)) {
        PublicObject& object =
            objects.emplace_back(attribute(handle, CKA_ID), vxPrintableText(attribute(handle, CKA_LABEL)));
        if (objectClass == CKO_CERTIFICATE) {
            object.certificate = attribute(handle, CKA_VALUE);
        } else {
            object.modulus = attribute(handle, CKA_MODULUS);
            object.exponent = attribute(handle, CKA_PUBLIC_EXPONENT);
        }
    }
    return objects;
}

VXBuffer Token::sign(VXSession* session, VXBytes id, VXBytes digestInfo)
{
    // This mechanism pads but does not hash, so the input must be the complete DigestInfo.
    return useKey(session, id, {CKM_RSA_PKCS}, m_api.C_SignInit, m_api.C_Sign, digestInfo);
}

VXBuffer Token::decrypt(VXSession* session, VXBytes id, VXBytes block, VXBOOL oaep)
{
    // The mechanism only points to these parameters, so they have to outlive the call to useKey.
    CK_RSA_PKCS_OAEP_PARAMS parameters{CKM_SHA_1, CKG_MGF1_SHA1, CKZ_DATA_SPECIFIED};
    const CK_MECHANISM mechanism =
        oaep ? CK_MECHANISM{CKM_RSA_PKCS_OAEP, &parameters, sizeof parameters} : CK_MECHANISM{CKM_RSA_PKCS};
    return useKey(session, id, mechanism, m_api.C_DecryptInit, m_api.C_Decrypt, block);
}

VXBuffer Token::useKey(VXSession* session, VXBytes id, CK_MECHANISM mechanism, CK_C_SignInit start, CK_C_Sign finish,
                       VXBytes input)
{
    const std::scoped_lock guard(m_lock);
    // Evaluated from left to right: a token that needs no login, or has accepted one, does not
    // lead to a PIN prompt here.
    m_loggedIn = m_loggedIn || !(m_flags & CKF_LOGIN_REQUIRED) || logIn(session, CKU_USER);
    VX_RAISE_IF(!m_loggedIn, VX_E_CRYPTO_IMPORT_KEY, "the token did not accept the PIN");
    const std::vector<CK_OBJECT_HANDLE> keys = find(CKO_PRIVATE_KEY, id);
    VX_RAISE_IF(keys.empty(), VX_E_CRYPTO_IMPORT_KEY, "the token has no private key for the certificate");

    // Such a key wants the PIN again for each operation, between its start and its finish, so that
    // login has to wait until the start has succeeded.
    const bool wantsPinEachTime = attribute(keys.front(), CKA_ALWAYS_AUTHENTICATE)[0] != CK_FALSE;
    if (start(m_session, &mechanism, keys.front()) != CKR_OK)
        return {};
    // Should this fail, the next call fails too, and ends the operation.
    if (wantsPinEachTime)
        logIn(session, CKU_CONTEXT_SPECIFIC);
    VXSimpleSecureBuffer output;
    output.allocate(kLargestBlock);
    // Goes in as the room available and comes back as the length written: 256 for a signature with
    // a 2048-bit key.
    CK_ULONG size = output.size();
    const CK_RV result = finish(m_session, const_cast<LPBYTE>(input.data()), input.size(), output.data(), &size);
    output.resize(result == CKR_OK ? size : 0);
    return output;
}

VXBOOL Token::logIn(VXSession* session, CK_USER_TYPE user)
{
    if (m_pinRefused)
        return false;
    // A token with a keypad of its own is given no PIN.
    std::optional<VXSimpleSecureBuffer> pin =
        m_flags & CKF_PROTECTED_AUTHENTICATION_PATH
            ? VXSimpleSecureBuffer()
            : vxAskKeyPassphrase(session, m_label, VX_PASSWORD_FOR_DECRYPT | VX_PASSWORD_SUBJECT_KEY);
    // No answer is not a refusal, so the next operation asks again.
    if (!pin)
        return false;
    const CK_RV result = m_api.C_Login(m_session, user, pin->data(), pin->size());
    // The login state is shared by all sessions of the process with the token, so being logged in
    // already is a success. Any other error bars further attempts by this object.
    m_pinRefused = result != CKR_OK && result != CKR_USER_ALREADY_LOGGED_IN;
    return !m_pinRefused;
}

std::vector<CK_OBJECT_HANDLE> Token::find(CK_OBJECT_CLASS objectClass, VXBytes id) const
{
    CK_ATTRIBUTE pattern[] = {{CKA_CLASS, &objectClass, sizeof objectClass},
                              {CKA_ID, const_cast<LPBYTE>(id.data()), id.size()}};
    std::vector<CK_OBJECT_HANDLE> objects;
    // Without an id only the first attribute counts, 2 - 1 = 1, and all objects of the class are
    // found.
    if (m_api.C_FindObjectsInit(m_session, pattern, std::size(pattern) - (id.empty() ? 1 : 0)) != CKR_OK)
        return objects;
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    for (CK_ULONG count = 0; m_api.C_FindObjects(m_session, &object, 1, &count) == CKR_OK && count == 1;)
        objects.push_back(object);
    // A session allows one search at a time; left open, this one would make the next fail.
    m_api.C_FindObjectsFinal(m_session);
    return objects;
}

VXBuffer Token::attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const
{
    // Without a buffer the first call only reports the length; the second fills the value.
    CK_ATTRIBUTE request{type, nullptr, 0};
    if (m_api.C_GetAttributeValue(m_session, object, &request, 1) != CKR_OK ||
        request.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return {};
    VXBuffer value;
    value.resize(request.ulValueLen);
    request.pValue = value.data();
    value.resize(m_api.C_GetAttributeValue(m_session, object, &request, 1) == CKR_OK ? request.ulValueLen : 0);
    return value;
}
