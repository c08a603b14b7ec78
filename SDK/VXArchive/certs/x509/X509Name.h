#pragma once

#include <Arcavel/VXString.h>

#include <openssl/types.h>

// The texts of certificates come from strangers, and end up on terminals and in lists that are split at line ends. So
// control characters are written as in every other name that is shown (core/ShownText.h): "\x" and two lower-case
// hexadecimal digits.

VXString vxPrintableText(VXBytes utf8);

/// Every attribute as "type=value", the most specific first.
VXString vxFullName(const X509_NAME* name, VXCSTR separator);
/// The first that there is of the common name, the unit, the organisation and the mail address.
VXString vxSimpleName(const X509_NAME* name);
