#include "options/CertificateRules.h"

#include "options/FlagBits.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXOptionData.h>

#include <algorithm>

namespace {

constexpr VXUINT32 kRevocationStatus = VX_CERT_STATUS_REVOKED | VX_CERT_STATUS_REVOCATION_DOUBTS;

/// `subject` has one "type=value" line for each part of the name.
bool hasUnitThatBegins(std::wstring_view subject, std::wstring_view filter)
{
    constexpr std::wstring_view kUnitPrefix = L"OU=";
    constexpr std::wstring_view kLineEnd = L"\r\n";
    while (!subject.empty()) {
        const std::wstring_view line = subject.substr(0, subject.find(kLineEnd));
        subject.remove_prefix(std::min(line.size() + kLineEnd.size(), subject.size()));
        if (line.starts_with(kUnitPrefix) && line != kUnitPrefix && filter.starts_with(line.substr(kUnitPrefix.size())))
            return true;
    }
    return false;
}

VXUINT32 keyUsageOf(VXUINT32 iteratorFlags)
{
    if (iteratorFlags & VX_CERTS_ZIP_SIGNERS)
        return VX_KEY_USAGE_DIGITAL_SIGNATURE;
    return iteratorFlags & VX_CERTS_ZIP_RECIPIENTS ? VX_KEY_USAGE_KEY_ENCIPHERMENT : 0;
}

bool suitsPurpose(VXSession* session, VXCertificate& certificate, VXUINT32 iteratorFlags, const CertificateRules& rules)
{
    const bool personal = iteratorFlags & (VX_CERTS_PERSONAL | VX_CERTS_WITH_PRIVATE_KEY);
    const bool mustEncrypt = personal && (iteratorFlags & VX_CERTS_ZIP_RECIPIENTS);
    if (mustEncrypt && !(certificate.number(VX_CERT_KEY_ROLES) & VX_KEY_ROLE_ENCRYPT))
        return false;
    if (rules.strictFlags == 0)
        return true;
    const VXUINT32 usage = keyUsageOf(iteratorFlags);
    return personal ? rules.approve(session, certificate, usage) : rules.statusOf(session, certificate, usage) == 0;
}

} // namespace

VXUINT32 CertificateRules::statusOf(VXSession* session, const VXCertificate& certificate, VXUINT32 usage) const
{
    const VXUINT32 status = certificate.check() & (flags & kCheckRevocation ? VXUINT32_MAX : ~kRevocationStatus);
    return flags & kStrict ? vxCertificateStrictCheck(session, &certificate, status, usage, strictFlags) : status;
}

bool CertificateRules::approve(VXSession* session, VXCertificate& certificate, VXUINT32 usage) const
{
    return vxMatchPersonalCertificate(&certificate, filterIssuer, filterSubject) &&
           statusOf(session, certificate, usage) == 0;
}

VXBOOL vxMatchPersonalCertificate(VXCertificate* certificate, VXCSTR issuer, VXCSTR organisationalUnit)
{
    if (!certificate || !certificate->hasPrivateKey())
        return false;
    if (!vxView(issuer).empty() && certificate->text(VX_CERT_ISSUER_NAME) != issuer)
        return false;
    return vxView(organisationalUnit).empty() ||
           hasUnitThatBegins(certificate->text(VX_CERT_SUBJECT).view(), organisationalUnit);
}

VXCertificateStorePtr vxFilterCertificateStore(VXSession* session, VXUINT32 storeKind, VXUINT32 iteratorFlags,
                                               bool keepStatusBits, VXUINT32 strictFlags, VXCSTR issuer,
                                               VXCSTR organisationalUnit)
{
    const CertificateRules rules{
        .flags = withBits(VXUINT32{CertificateRules::kStrict}, CertificateRules::kCheckRevocation, keepStatusBits),
        .strictFlags = strictFlags,
        .filterIssuer = issuer,
        .filterSubject = organisationalUnit,
    };
    const VXCertificateStorePtr source = vxCreateCertificateStore(session, storeKind);
    VXCertificateStorePtr result = vxCreateCertificateMemStore(session, source, storeKind);
    for (const VXCertificatePtr& certificate : source->getCertificates(iteratorFlags)) {
        if (suitsPurpose(session, *certificate, iteratorFlags, rules))
            result->add(certificate, VX_STORE_ADD_ALWAYS);
    }
    return result;
}
