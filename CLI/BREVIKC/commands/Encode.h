#pragma once

class ZipFile;

/// Writes each file of the archive again beside itself, in the format of the Encode option; with `move`, in its stead.
void encodeArchive(ZipFile& zip, bool move);
