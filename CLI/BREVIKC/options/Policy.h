#pragma once

// The administrator's policy, which lies in the folder "Policy" beside the one that holds the program.

#include <string>

class ZipOptions;

/// The policy archive for this user and host in a folder that ends in "/": the first that is readable of
/// "user@host.vlp", "user.vlp" and "host.vlp", or else "policy.vlp".
std::string locatePolicy(const std::string& folder);

/// Loads the policy, if there is a file of trusted signers, and applies it to the option data. Reports nothing.
void loadPolicy(ZipOptions& options);

/// Reports a policy that could not be loaded; that ends a run which would add files against its intent.
void checkPolicy(const ZipOptions& options);
