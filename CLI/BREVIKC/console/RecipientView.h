#pragma once

#include <Arcavel/VXCertificateSearch.h>

class VXZipArchiveItem;
class VXZipExtractArchive;

/// The part of a detailed listing that tells for whom a ZIP archive and its entries are encrypted. Recipients are
/// looked up in the user's stores and among the certificates that came with the archive.
class RecipientView {
public:
    /// `archive` is null for any other format.
    explicit RecipientView(const VXZipExtractArchive* archive);

    void displayRecipientList(const VXZipArchiveItem& item) const;
    /// The recipients of an encrypted directory.
    void displayRecipientListArchive() const;

private:
    bool isOwnKey(VXBytes hash, VXUINT32 hashAlg) const;

    VXCertificateSearchPtr m_search;
    VXCertificateStorePtr m_archiveRecipients;
};
