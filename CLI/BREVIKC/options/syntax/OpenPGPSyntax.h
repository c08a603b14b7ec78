#pragma once

#include "BREVIKC/console/MessageIds.h"
#include "BREVIKC/options/OptionIds.h"
#include "BREVIKC/options/syntax/Syntax.h"

#include <optional>

class ZipOptions;

/// What the two syntaxes for OpenPGP work share. Each translates its arguments into options of the main table before
/// any of them acts, so that the command, and where the secrets are, is known from the start.
class OpenPGPSyntax : public Syntax {
public:
    std::vector<std::string> getMaskedArguments() const override;

protected:
    OpenPGPSyntax(ZipOptions& options, Arguments arguments) : m_options(options), m_arguments(arguments) {}

    /// @name Translating
    /// `text` is what an error message shows.
    /// @{
    void request(OptionId id, std::string text, const char* value = nullptr);
    /// The error is reported once the requests before it have acted.
    void refuse(MessageId error, std::string text);
    /// Moves `index` on to the value of the option there; null, and refused, when there is none.
    const char* takeValue(std::size_t& index, bool isSecret);
    bool isRequested(OptionId id) const;
    /// The last command among the requests.
    OptionId getRequestedCommand(OptionId otherwise) const;
    /// @}

    /// Settles the command, takes over the configuration, and lets the requests act.
    void applyRequests(OptionId command);
    void apply(OptionId id, const std::string& text, const char* value = nullptr);
    void askForRecipient();
    /// Makes the output name that of the archive; without one, data from standard input go to standard output.
    void directArchive();
    /// Whether what is made goes to standard output, where no text may come before it.
    bool sendsDataToStandardOutput() const;
    /// Whether the output name is that of standard output.
    bool outputIsStandardOutput() const;
    /// Makes the output name that of whatever is extracted, or sends it to standard output.
    void renameToOutput();

    ZipOptions& m_options;
    const Arguments m_arguments;
    const char* m_output = nullptr;

private:
    struct Request {
        OptionId id;
        std::string text;
        std::optional<std::string> value;
        VXUINT32 error = 0;
    };

    std::vector<Request> m_requests;
    std::vector<std::size_t> m_secretIndexes;
};
