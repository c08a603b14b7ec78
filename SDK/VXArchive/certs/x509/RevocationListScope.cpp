#include "certs/x509/RevocationListScope.h"

#include <openssl/x509v3.h>

#include <algorithm>

namespace {

using DistributionPoint_Auto = AutoClose<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free>;
using DistributionPoints_Auto = AutoClose<CRL_DIST_POINTS, CRL_DIST_POINTS_free>;

/// What X509_get_ext_d2i and its kin answer through their `critical` argument.
constexpr int kExtensionAbsent = -1;
/// The distribution point is named by its full name, not by a name relative to the list's issuer.
constexpr int kFullName = 0;

bool isCritical(X509_EXTENSION* extension, std::initializer_list<int> understood)
{
    return X509_EXTENSION_get_critical(extension) &&
           std::ranges::find(understood, OBJ_obj2nid(X509_EXTENSION_get_object(extension))) == understood.end();
}

/// The critical extensions understood here are the scope of a list, and the issuer named by an entry of an indirect
/// one.
bool hasUnknownCriticalExtension(X509_CRL* crl)
{
    for (int i = 0; i < X509_CRL_get_ext_count(crl); ++i) {
        if (isCritical(X509_CRL_get_ext(crl, i), {NID_issuing_distribution_point}))
            return true;
    }
    const STACK_OF(X509_REVOKED)* entries = X509_CRL_get_REVOKED(crl);
    for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i) {
        X509_REVOKED* entry = sk_X509_REVOKED_value(entries, i);
        for (int k = 0; k < X509_REVOKED_get_ext_count(entry); ++k) {
            if (isCritical(X509_REVOKED_get_ext(entry, k), {NID_certificate_issuer}))
                return true;
        }
    }
    return false;
}

bool sharesAName(const GENERAL_NAMES* some, const GENERAL_NAMES* others)
{
    for (int i = 0; i < sk_GENERAL_NAME_num(some); ++i) {
        for (int k = 0; k < sk_GENERAL_NAME_num(others); ++k) {
            if (GENERAL_NAME_cmp(sk_GENERAL_NAME_value(some, i), sk_GENERAL_NAME_value(others, k)) == 0)
                return true;
        }
    }
    return false;
}

/// Whether one of the distribution points that the certificate names for its lists has the full name of `point`.
bool namesPoint(X509* certificate, const DIST_POINT_NAME* point)
{
    if (point->type != kFullName)
        return false;
    int critical = kExtensionAbsent;
    const DistributionPoints_Auto named(
        static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(certificate, NID_crl_distribution_points, &critical, nullptr)));
    for (int i = 0; i < sk_DIST_POINT_num(named.get()); ++i) {
        const DIST_POINT_NAME* each = sk_DIST_POINT_value(named.get(), i)->distpoint;
        if (each && each->type == kFullName && sharesAName(each->name.fullname, point->name.fullname))
            return true;
    }
    return false;
}

bool isAuthority(X509* certificate)
{
    return (X509_get_extension_flags(certificate) & EXFLAG_CA) != 0;
}

bool coversWithin(X509_CRL* crl, X509* certificate)
{
    int critical = kExtensionAbsent;
    const DistributionPoint_Auto scope(static_cast<ISSUING_DIST_POINT*>(
        X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, &critical, nullptr)));
    if (!scope)
        return critical == kExtensionAbsent; // Else it is there twice, or cannot be read.
    if (scope->onlysomereasons || scope->indirectCRL || scope->onlyattr)
        return false;
    if ((scope->onlyCA && !isAuthority(certificate)) || (scope->onlyuser && isAuthority(certificate)))
        return false;
    return !scope->distpoint || namesPoint(certificate, scope->distpoint);
}

} // namespace

bool vxRevocationListCovers(X509_CRL* crl, X509* certificate, std::time_t now)
{
    const OpenSSLScope scope;
    return X509_cmp_time(X509_CRL_get0_lastUpdate(crl), &now) < 0 && !hasUnknownCriticalExtension(crl) &&
           coversWithin(crl, certificate);
}
