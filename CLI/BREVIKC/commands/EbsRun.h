#pragma once

class ZipFile;

/// Add in the EBS and PGP syntaxes: one OpenPGP message for every file.
void createEBS(ZipFile& zip);
