#pragma once

#include "support/TestAuthority.h"
#include "support/ZipTesting.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXZip.h>

#include <optional>

inline const std::string kCurve = "ec -pkeyopt ec_paramgen_curve:P-256";

/// Writes archives of a few files, with the keys of a small certificate authority of its own.
class SecurityFixture : public ZipFixture {
protected:
    SecurityFixture();

    /// A certificate with its private key, from an authority that the session trusts.
    VXCertificatePtr issue(const std::string& name, const TestAuthority::Request& request = {});
    VXCertificateStorePtr storeOf(const VXCertificateList& certificates);
    /// Makes these the only private keys of a new context.
    void become(const VXCertificateList& owners);

    /// Signs the directory and every file.
    void signWith(VXCertificate* signer, VXUINT16 hashAlg = VX_HASH_ALG_SHA256);
    /// Saves `files` as "a.zip" with the options below, and returns its bytes.
    std::string write();
    /// Whether all of `files`, and nothing else, come out without a failure.
    bool isIntact(VXExtractArchive* archive);

    FileContents files = {{"secret-empty", ""},
                          {"secret-folder/block", std::string(32, 'b')},
                          {"secret-noise", randomBytes(70001)},
                          {"secret-text", randomText(100000)}};
    VXPtr<VXArchiveOptions> archiveOptions = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    VXPtr<VXItemOptions> itemOptions = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);

private:
    std::optional<TestAuthority> m_authority;
};
