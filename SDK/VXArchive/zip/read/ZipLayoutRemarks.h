#pragma once

// What a warning about where an archive's records lie says, the same whether the archive was read from a file, by its
// directory, or front to back from a pipe. Each remark is empty where there is nothing to say.

#include <Arcavel/VXTypes.h>

#include <string>

/// The directory was found `shift` bytes after (or, negative, before) the place that the end record gives, and
/// `movedEntries` of the `entries` it lists were found moved as far.
std::wstring vxZipShiftRemark(VXINT64 shift, VXUINT64 movedEntries, VXUINT64 entries);
/// The end record announces a comment of which `missing` bytes are not there.
std::wstring vxZipCommentRemark(VXUINT32 missing);
/// The end record counts `expected` entries, and the directory holds `count`. The classic record's count may have
/// wrapped, or stopped at its largest value, and so agree.
std::wstring vxZipCountRemark(VXUINT64 count, VXUINT64 expected);
