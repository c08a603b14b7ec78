#pragma once

#include "BREVIKC/delivery/VXEmailStream.h"

#include <Arcavel/VXStream.h>

#include <functional>
#include <optional>
#include <vector>

/// Hands one message to a mail server by SMTP (RFC 5321), with the SIZE, AUTH and STARTTLS extensions. Where the server
/// offers STARTTLS, the conversation goes on over TLS before anything else is said, with the server's certificate
/// checked; where it does not, a password is never sent.
class VXSendEmailMessage {
public:
    enum class Result {
        Delivered = 0,
        ProtocolFailure = 2, ///< A reply was missing, malformed or a refusal; or the sender cannot be sent.
        ConnectionFailure = 3,
        NoRecipients = 4,
        RecipientRefused = 5,
        TooLarge = 7,
    };

    /// Texts are in the local code page, here and below.
    struct Server {
        std::string host;
        VXUINT16 port = 25;
        /// Empty for no authentication. A server that offers none gets the message without.
        std::string user;
        VXSimpleSecureBuffer password;
        /// The certificates that vouch for the server's; empty for those that the system trusts.
        std::string caFile;
        /// How long the whole conversation may take, from the connection to the last reply, the message included: a
        /// server that answers a byte at a time must still be done by then. 0 waits for ever.
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
    };

    /// Receives the commands and replies, but neither the message nor the credentials.
    using Trace = std::function<void(const std::string& text)>;

    VXSendEmailMessage(Server server, Trace trace) : m_server(std::move(server)), m_trace(std::move(trace)) {}

    /// Addresses are sent between angle brackets, which are added where they are not given.
    void setEnvelopeSender(std::string sender) { m_sender = std::move(sender); }
    /// Appends the addresses of a list that is separated by commas.
    void addEnvelopeRecipients(std::string_view list);

    /// Holds the whole conversation, once. `message` is read from its position to its end, as lines of text.
    Result sendMessage(VXStream* message);
    /// Why `sendMessage` failed, in words; the server's own reply when it refused.
    const std::string& failure() const { return m_failure; }

private:
    enum class Mechanism {
        None,
        Login,
        Plain,
    };

    // Each step throws a Result when it fails.
    void checkEnvelope();
    void connect();
    void greet();
    void readExtensions();
    void secure();
    /// Refuses to go on in clear when that would send the password so.
    void refuseCredentialsInClear();
    void authenticate();
    void announceSender();
    void announceRecipients();
    void sendData(VXStream* message);
    void quit() noexcept;

    /// These return the code of the reply.
    int command(const std::string& line);
    int sendCredential(VXBytes secret);
    int readReply();
    void sendLine(std::string_view line, const std::string& traced);
    /// Keeps the first reason given.
    void setFailure(std::string reason);
    std::string describe(const VXException& failure) const;

    const Server m_server;
    const Trace m_trace;
    std::string m_sender;
    std::vector<std::string> m_recipients;

    std::optional<VXEmailStream> m_connection;
    /// The lines of the last reply, without their codes.
    std::vector<std::string> m_replyLines;
    /// The last line of the last reply, whole.
    std::string m_lastReply;
    std::string m_failure;
    /// Whether QUIT would be understood: after the greeting, but not inside the message.
    bool m_takesCommands = false;
    std::optional<VXUINT64> m_messageSize;
    bool m_serverTakesSize = false;
    bool m_offersTls = false;
    Mechanism m_mechanism = Mechanism::None;
    unsigned m_repeats = 0;
};
