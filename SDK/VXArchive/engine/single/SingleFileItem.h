#pragma once

// How the one item of a gzip, bzip2, compress or text-encoded file gets its name and status.

#include <Arcavel/VXStat.h>

#include <initializer_list>

class VXStream;

/// A name that the file stores, made safe to file: without a leading slash and without "." or ".." components.
/// When nothing is left of it, "data".
VXString vxTrimStoredName(VXCSTR name);

/// The name for want of a stored one, from that of the archive file: an extension in `own` is removed, one in
/// `ofTar` becomes ".tar", and any other name gets ".out". The extensions are given in lower case, with their dot.
VXString vxDeriveItemName(VXCSTR archiveName, std::initializer_list<std::wstring_view> own,
                          std::initializer_list<std::wstring_view> ofTar = {});

/// What `archive` tells of its file. A pipe or device lends the item nothing: it has the attributes of a plain file,
/// and neither size nor dates.
VXStat vxStatOfArchiveFile(VXStream* archive);
