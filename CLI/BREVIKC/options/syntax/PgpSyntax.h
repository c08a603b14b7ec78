#pragma once

#include "BREVIKC/options/syntax/OpenPGPSyntax.h"

/// One cluster of letters, such as "-esa", then letters that take the next argument, a file name, and user ids.
class PgpSyntax final : public OpenPGPSyntax {
public:
    PgpSyntax(ZipOptions& options, Arguments arguments) : OpenPGPSyntax(options, arguments) {}

    void preParse() override;
    void parse() override;

private:
    void translateArguments();
    void translateLetter(char letter);
    void translateValueLetter(std::size_t& index);
    void readEnvironment();

    bool encrypts() const { return m_conventional || isRequested(CMD_ADD); }
    /// The command that the letters ask for; signing and conventional encryption make an archive.
    OptionId getCommand() const;
    void usePassphrases();
    void askForPassword();
    void prepareEncrypting();
    void prepareDecrypting();

    const char* m_fileName = nullptr;
    std::vector<const char*> m_passphrases;
    bool m_binary = true;
    bool m_conventional = false;
    bool m_display = false;
    bool m_filter = false;
};
