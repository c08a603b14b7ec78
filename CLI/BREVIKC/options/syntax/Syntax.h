#pragma once

#include <span>
#include <string>
#include <vector>

/// What stands for a secret in logs and messages.
inline constexpr char kSecretMask[] = "***";

/// One way of writing the command line. Its steps are those of CommandLine, without the final checks.
class Syntax {
public:
    /// Without the program's path.
    using Arguments = std::span<const char* const>;

    virtual ~Syntax() = default;

    virtual void preParse() = 0;
    virtual void parse() = 0;
    /// All the arguments, with kSecretMask for every secret.
    virtual std::vector<std::string> getMaskedArguments() const = 0;
};
