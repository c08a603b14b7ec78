#pragma once

#include "BREVIKC/options/syntax/OpenPGPSyntax.h"

/// Long options such as "--encrypt" and their short forms, never abbreviated, with each value as the next argument.
class EbsSyntax final : public OpenPGPSyntax {
public:
    EbsSyntax(ZipOptions& options, Arguments arguments) : OpenPGPSyntax(options, arguments) {}

    void preParse() override;
    void parse() override;

private:
    void translateOption(std::size_t& index);
    OptionId getCommand() const;
    void prepareEncrypting();
    void prepareDecrypting();

    std::vector<const char*> m_names;
    bool m_help = false;
};
