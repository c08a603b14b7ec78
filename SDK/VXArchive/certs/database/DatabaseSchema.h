#pragma once

#include <Arcavel/VXCertificateStore.h>

#include <string>

// The layout of the certificate database; docs/formats.md describes it.

/// Where one kind of store is kept.
struct StoreTables {
    VXUINT32 kind;
    const char* fileVariable; ///< The environment variable that names its file.
    const char* certificates;
    const char* crls;
};

inline constexpr StoreTables VX_DATABASE_STORES[] = {
    {VX_STORE_MY, "MY_CERTIFICATES", "MYCertificates", "MYCertificatesCRL"},
    {VX_STORE_ADDRESSBOOK, "ADDRESS_BOOK_CERTIFICATES", "OtherCertificates", "OtherCertificatesCRL"},
    {VX_STORE_CA, "CA_CERTIFICATES", "CACertificates", "CACertificatesCRL"},
    {VX_STORE_ROOT, "ROOT_CERTIFICATES", "RootCertificates", "RootCertificatesCRL"},
};
inline constexpr char VX_DATABASE_KEY_TABLE[] = "PrivateKeys";

inline constexpr char VX_DATABASE_CERTIFICATE_COLUMNS[] =
    "(ID INTEGER PRIMARY KEY, Type INTEGER, PubKeyHash BYTE(20), CNHash BYTE(20), CommonName CHAR(256), "
    "EmailHash BYTE(20), EMAIL CHAR(256), CertID BLOB, FriendlyName CHAR(256), KeyUsage INTEGER, Certificate BLOB, "
    "PrivateKeyDB CHAR(256))";
inline constexpr char VX_DATABASE_CRL_COLUMNS[] =
    "(ID INTEGER PRIMARY KEY, Type INTEGER, PubKeyHash BYTE(20), CRL BLOB)";
inline constexpr char VX_DATABASE_KEY_COLUMNS[] =
    "(ID INTEGER PRIMARY KEY, Type INTEGER, PubKeyHash BYTE(20), EncryptedKey BLOB)";

/// The value of the column CertID.
VXBuffer vxEncodeCertID(const CertificateID& id);

/// The value of the column FriendlyName. It is read in the byte order in which it makes sense.
std::string vxEncodeFriendlyName(const VXString& name);
VXString vxDecodeFriendlyName(VXBytes column);
