#pragma once

class VXCertificate;
class VXCertificateStore;

/// Prints one row of the certificate listing; nothing for null.
void printCert(const VXCertificate* certificate);

/// Prints the X.509 certificates and then the OpenPGP keys of a store, each sorted and under their headings.
void listCert(const VXCertificateStore* store);
