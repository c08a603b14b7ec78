#include "certs/tokens/TokenModule.h"

#include "crypto/OpenSSL.h"

TokenModule::TokenModule(const std::string& path) : m_library(path.c_str(), VX_E_CRYPTO_NO_PROVIDER)
{
    // Many modules use OpenSSL themselves, and would start it their own way.
    vxInitOpenSSL();
    const auto getFunctions = m_library.function<decltype(C_GetFunctionList)>("C_GetFunctionList");
    VX_RAISE_IF(getFunctions(&m_functions) != CKR_OK || !m_functions, VX_E_CRYPTO_NO_PROVIDER);

    CK_C_INITIALIZE_ARGS arguments{};
    arguments.flags = CKF_OS_LOCKING_OK;
    const CK_RV result = m_functions->C_Initialize(&arguments);
    VX_RAISE_IF(result != CKR_OK && result != CKR_CRYPTOKI_ALREADY_INITIALIZED, VX_E_CRYPTO_NO_PROVIDER);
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
    slots.resize(count);
    return slots;
}
