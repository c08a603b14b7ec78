#pragma once

// What has to be settled about encryption and signing before files are added.

class ZipFile;

/// Ends the run unless the archive will be protected as the administrator's policy requires.
void checkPolicy(ZipFile& zip);

/// Asks for the passphrase if one is wanted and none is given that is long enough. An empty answer does without one.
void checkPassword(ZipFile& zip);

/// Warns that the archive will be neither signed nor encrypted when its format has no signatures and no encryption,
/// and asks for no encryption.
void checkProtectionApplies(ZipFile& zip);
