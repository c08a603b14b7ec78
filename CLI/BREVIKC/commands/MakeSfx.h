#pragma once

class ZipFile;

/// Writes a self-extracting copy of the archive.
void makeSFX(ZipFile& zip);
