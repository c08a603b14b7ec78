/*
 * Loads a PKCS #11 module, checks that it offers the functions needed and initialises it, in that
 * order, so that no missing function is called through a null pointer. The slots can be listed
 * from then on. The destructor finalises the module only if this object was the one to initialise
 * it.
 */
#include "certs/tokens/TokenModule.h"

#include "crypto/OpenSSL.h"

namespace {

struct Entry {
    const char* name;
    bool present;
};

/// A module may leave out what it does not offer; these are what listing and using keys call.
void checkFunctions(const CK_FUNCTION_LIST& list)
{
    // A further function called through the list needs a row here, so that its absence shows on
    // loading and not in the middle of an operation.
    const Entry needed[] = {
        {"C_Initialize", list.C_Initialize != nullptr},
        {"C_Finalize", list.C_Finalize != nullptr},
        {"C_GetSlotList", list.C_GetSlotList != nullptr},
        {"C_GetTokenInfo", list.C_GetTokenInfo != nullptr},
        {"C_OpenSession", list.C_OpenSession != nullptr},
        {"C_CloseSession", list.C_CloseSession != nullptr},
        {"C_Login", list.C_Login != nullptr},
        {"C_FindObjectsInit", list.C_FindObjectsInit != nullptr},
        {"C_FindObjects", list.C_FindObjects != nullptr},
        {"C_FindObjectsFinal", list.C_FindObjectsFinal != nullptr},
        {"C_GetAttributeValue", list.C_GetAttributeValue != nullptr},
        {"C_SignInit", list.C_SignInit != nullptr},
        {"C_Sign", list.C_Sign != nullptr},
        {"C_DecryptInit", list.C_DecryptInit != nullptr},
        {"C_Decrypt", list.C_Decrypt != nullptr},
    };
    for (const Entry& entry : needed)
        VX_RAISE_IF(!entry.present, VX_E_CRYPTO_NO_PROVIDER, (std::string("the module has no ") + entry.name).c_str());
}

} // namespace

TokenModule::TokenModule(const std::string& path) : m_library(path.c_str(), VX_E_CRYPTO_NO_PROVIDER)
{
    // Many modules use OpenSSL themselves, and would start it their own way.
    vxInitOpenSSL();
    // The only function looked up by name; the others are reached through the list it returns.
    const auto getFunctions = m_library.function<decltype(C_GetFunctionList)>("C_GetFunctionList");
    VX_RAISE_IF(getFunctions(&m_functions) != CKR_OK || !m_functions, VX_E_CRYPTO_NO_PROVIDER,
                "the module gives no list of functions");
    checkFunctions(*m_functions);

    CK_C_INITIALIZE_ARGS arguments{};
    // Each Token locks only for itself, so two tokens may call the module at once. This flag asks
    // it to do its own locking with the system's means.
    arguments.flags = CKF_OS_LOCKING_OK;
    const CK_RV result = m_functions->C_Initialize(&arguments);
    VX_RAISE_IF(result != CKR_OK && result != CKR_CRYPTOKI_ALREADY_INITIALIZED, VX_E_CRYPTO_NO_PROVIDER);
    // If other code in the process came first, the module is usable, but finalising it here would
    // end it for that code too.
    m_initializedHere = result == CKR_OK;
}

TokenModule::~TokenModule()
{
    if (m_initializedHere)
        m_functions->C_Finalize(nullptr);
}

std::vector<CK_SLOT_ID> TokenModule::slots() const
{
    CK_ULONG count = 0;
    if (m_functions->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0)
        return {};
    std::vector<CK_SLOT_ID> slots(count);
    if (m_functions->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK)
        return {};
    // The second call tells how many it wrote. If 3 were counted and one token was pulled out
    // since, 2 remain.
    slots.resize(count);
    return slots;
}
