#include "BREVIKC/options/CommandLine.h"

#include "BREVIKC/options/Policy.h"
#include "BREVIKC/options/Validation.h"
#include "BREVIKC/options/ZipOptions.h"
#include "BREVIKC/options/syntax/EbsSyntax.h"
#include "BREVIKC/options/syntax/PgpSyntax.h"
#include "BREVIKC/options/syntax/ZipSyntax.h"

namespace {

std::unique_ptr<Syntax> createSyntax(ZipOptions& options, Syntax::Arguments arguments)
{
    if (options.parseMode == ZipOptions::PARSE_EBS)
        return std::make_unique<EbsSyntax>(options, arguments);
    if (options.parseMode == ZipOptions::PARSE_PGP)
        return std::make_unique<PgpSyntax>(options, arguments);
    return std::make_unique<ZipSyntax>(options, arguments);
}

std::string quotedIfNeeded(const std::string& argument)
{
    const bool needed =
        !argument.starts_with('-') && argument.find(' ') != argument.npos && argument.find('"') == argument.npos;
    return needed ? '"' + argument + '"' : argument;
}

} // namespace

CommandLine::CommandLine(ZipOptions& options, std::span<const char* const> argv)
    : m_options(options), m_syntax(createSyntax(options, argv.subspan(argv.empty() ? 0 : 1)))
{
    options.programName = argv.empty() ? "" : argv.front();
}

CommandLine::~CommandLine() = default;

void CommandLine::preParseOptions()
{
    m_syntax->preParse();
}

void CommandLine::parseOptions()
{
    m_syntax->parse();
    checkOptions(m_options);
    checkCertificates(m_options);
    checkEncryption(m_options);
    checkPolicy(m_options);
    checkFIPS140(m_options, false);
}

std::string CommandLine::getMaskedText() const
{
    std::string text = quotedIfNeeded(m_options.programName);
    for (const std::string& argument : m_syntax->getMaskedArguments())
        text += ' ' + quotedIfNeeded(argument);
    return text;
}
