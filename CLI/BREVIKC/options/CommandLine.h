#pragma once

#include "BREVIKC/options/OptionIds.h"

#include <memory>
#include <span>
#include <string>

class Syntax;
class ZipOptions;

/// Reads the program's arguments into the settings, in the syntax that those were made for.
///
/// Both steps report their own errors, and an error in the arguments ends the run.
class CommandLine {
public:
    /// `argv` begins with the program's path. It and `options` must outlive this object.
    CommandLine(ZipOptions& options, std::span<const char* const> argv);
    ~CommandLine();

    /// Loads the configuration and the policy, and applies the options that decide what is shown and logged.
    void preParseOptions();
    /// Applies all other arguments, settles the command, and checks the whole. Comes after the banner.
    void parseOptions();

    /// The only form in which a command line may be logged: "***" for every secret. Valid after the first step.
    std::string getMaskedText() const;

private:
    ZipOptions& m_options;
    std::unique_ptr<Syntax> m_syntax;
};

/// The usage text of a command of the EBS syntax (or of OPT_SIGN); the general help for any other id.
const char* vxGetEBSHelp(VXUINT32 id);
