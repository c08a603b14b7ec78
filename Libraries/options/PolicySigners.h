#pragma once

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXPolicyData.h>

#include <optional>
#include <string>

class VXArchiveItem;
class VXExtractArchive;
class VXSession;

/// The certificates that the machine's administrator trusts to sign policies, read from the file "policy_cert.dat",
/// and the checks that a policy archive must pass against them. One object serves one policy load.
class PolicySigners {
public:
    /// The values of the signer file's "Flags".
    enum Flags : VXUINT32 {
        kStrictCheck = 0x1,
        kRevocationCheck = 0x2,
    };

    /// What `verifyPolicy` hands back besides its result.
    struct Contents {
        VXBuffer text;              ///< "policy.xml", followed by a NUL.
        VXString comment;           ///< That item's comment.
        VXCertificateStorePtr keys; ///< The contingency keys; empty when the policy has none.
        VXCertificatePtr signer;    ///< The trusted copy of the directory's signer.
    };

    explicit PolicySigners(VXSession* session);

    /// Returns VX_S_OK, or VX_E_FAIL when the file cannot be read or is not in the expected form.
    VXUINT32 load(VXCSTR path);
    VXUINT32 getStrictCheckFlags() const { return m_strictFlags; }

    /// The trusted certificate with the same bytes, or an empty pointer.
    VXCertificatePtr findTrusted(const VXCertificate* certificate) const;
    /// A VX_POLICY_RESULT for a signer.
    VXUINT32 checkSigner(const VXCertificate* certificate) const;
    /// A VX_POLICY_RESULT for the signatures of an item that has just been extracted with verification.
    VXUINT32 checkItemSignatures(VXArchiveItem* item) const;
    /// Checks the archive's signatures and extracts what it holds. Returns a VX_POLICY_RESULT; `contents` keeps what
    /// was found before a failure. Only contingency keys whose signatures verified are parsed.
    VXUINT32 verifyPolicy(VXExtractArchive* archive, Contents& contents) const;
    /// A VX_POLICY_RESULT for the contingency keys, under the policy's VX_CONTINGENCY_FLAGS.
    VXUINT32 checkContingencyKeys(const VXCertificateStore* keys, VXUINT32 flags) const;

    /// The parser of the signer file: false when `text` is not in its form. Exposed for tests.
    static bool parse(const std::string& text, VXUINT32& flags, VXUINT32& strictFlags, VXBuffer& certificates);

private:
    void applyRevocationFlags() const;
    /// The status bits that count, under the check flags.
    VXUINT32 statusOf(const VXCertificate& certificate, VXUINT32 checkFlags) const;

    VXPtr<VXSession> m_session;
    VXUINT32 m_flags = kStrictCheck;
    VXUINT32 m_strictFlags = VX_STRICT_ALL;
    VXUINT32 m_crlFlags = 2;
    VXCertificateStorePtr m_trusted;
};

/// What `step` returns, or nothing when the engine raised about the bytes or the file that it was given. A lack of
/// memory is no fault of the policy and still raises.
template <class Step>
auto unlessDamaged(Step step) -> std::optional<decltype(step())>
{
    try {
        return step();
    } catch (const VXException& failure) {
        if (failure.getStatus() == VX_E_OUT_OF_MEMORY)
            throw;
        return std::nullopt;
    }
}
