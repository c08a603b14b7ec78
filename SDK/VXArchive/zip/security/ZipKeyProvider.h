#pragma once

#include <Arcavel/VXString.h>

#include <optional>

class ZipArchiveItem;

/// Names the key-management service from which the key of an entry or a directory came. This program asks no such
/// service; it only keeps the reference, and gives it to what it adds to such an archive.
struct ZipKeyProvider {
    VXString name;
    VXBuffer data;

    /// From an entry's key-provider record.
    static std::optional<ZipKeyProvider> find(const ZipArchiveItem& item);
    void addTo(ZipArchiveItem& item) const;

    /// An encrypted directory keeps the reference in the archive's comment, as "@name=data".
    static std::optional<ZipKeyProvider> fromComment(VXCSTR comment);
    /// The comment of an archive whose directory is encrypted: the reference if there is one, else `comment` unless
    /// that would be taken for one.
    static VXString makeComment(const std::optional<ZipKeyProvider>& provider, VXCSTR comment);

    bool operator==(const ZipKeyProvider&) const = default;
};
