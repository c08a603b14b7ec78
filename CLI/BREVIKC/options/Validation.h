#pragma once

// The checks of the settings as a whole, in the order in which they run. Each reports what it refuses or adjusts.

class ZipOptions;

/// Refuses what cannot go together, and settles the settings that depend on others.
void checkOptions(ZipOptions& options);
/// For the Configuration command, as a part of `checkOptions`: decides, or asks, which values are stored for adding and
/// which for extracting.
void checkConfigOptions(ZipOptions& options);
/// Drops the recipients and the signer that fail the strict checks, and reads a signer that is given as a file.
void checkCertificates(ZipOptions& options);
/// Switches off the encryption for which there is no key.
void checkEncryption(ZipOptions& options);
/// Enters FIPS 140 mode if it is asked for, and refuses what it forbids; the cipher only with `checkAlgorithms`.
void checkFIPS140(ZipOptions& options, bool checkAlgorithms);
