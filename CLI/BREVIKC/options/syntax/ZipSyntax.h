#pragma once

#include "BREVIKC/options/OptionIds.h"
#include "BREVIKC/options/syntax/Syntax.h"

#include <Arcavel/VXString.h>

class ZipOptions;

/// The program's own syntax: "-option=value", abbreviated at will, anywhere among the archive's and the files' names.
///
/// Arguments act in passes, and within a pass in their order: what must precede the configuration, what decides how
/// the run reports, the commands, and then all the rest.
class ZipSyntax final : public Syntax {
public:
    ZipSyntax(ZipOptions& options, Arguments arguments);

    void preParse() override;
    void parse() override;
    std::vector<std::string> getMaskedArguments() const override;

private:
    struct Argument {
        const char* text;       ///< As it was typed.
        OptionId id = CMD_NONE; ///< None for a name.
        VXUINT32 kinds = 0;
        bool processed = false;

        bool isOption() const { return id != CMD_NONE; }
        bool isName() const { return !isOption() && *text; }
        /// Null when there is no "=", or nothing after it.
        const char* value() const;
        std::string maskedText() const;
    };

    VXUINT32 recognise(Argument& argument);
    VXUINT32 process(Argument& argument);
    void failIf(VXUINT32 status, const Argument& argument);
    void processKind(VXUINT32 kind);

    void runFirstPass();
    void loadConfigurationFiles();
    void runSecondPass();
    void chooseOwnCertificates();
    const char* findArchiveArgument() const;
    bool sendsSfxToStandardOutput() const;

    void deriveCommand();
    OptionId impliedCommand() const;
    bool onlyReads() const;
    void takeName(const char* name, VXString& pendingFolder);
    void settleListFileArchive();

    ZipOptions& m_options;
    std::vector<Argument> m_arguments;
};
