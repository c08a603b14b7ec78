#pragma once

// The commands that only tell about the program and what it can use.

class ZipOptions;

/// The certificates of the store that the command names.
void listCertificates(ZipOptions& options);
/// The ciphers of the archive type.
void listCiphers(const ZipOptions& options);
/// The hashes that signatures can use.
void listHashes(const ZipOptions& options);
/// The kinds of self-extractor.
void listSfx(const ZipOptions& options);

void printCPUInfo();
void printOpenSSLCopyright();
/// Also makes the chosen part of the version number the exit status.
void printVersion(const ZipOptions& options);
