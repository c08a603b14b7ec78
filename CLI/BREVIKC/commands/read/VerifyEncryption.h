#pragma once

#include <Arcavel/VXString.h>

class ZipFile;

/// Checks, without decrypting anything, that each selected item of the archive `path` that has data, or the message as
/// a whole, is encrypted in one of the ways that the command allows. Prints the tally, and reports a failure.
void processVerifyEncryption(ZipFile& zip, const VXString& path);
