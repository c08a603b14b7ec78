#include "BREVIKC/delivery/VXSendEmailMessage.h"

#include "core/ShownText.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/ErrorCodes.h>
#include <Arcavel/VXEncoding.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXStreamFactory.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>

namespace {

using Result = VXSendEmailMessage::Result;

enum ReplyCode {
    kReady = 220,
    kAuthenticated = 235,
    kOk = 250,
    kWillForward = 251,
    kWillTry = 252,
    kGoOn = 334,
    kStartData = 354,
    kNoStorage = 452,
    kTryAgain = 454,
    kOverQuota = 552,
};

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMaxLineLength = 1000;
/// What a line leaves for an address, beside the longer command and the size.
constexpr std::size_t kMaxAddressLength = kMaxLineLength - sizeof "MAIL FROM:<> SIZE=18446744073709551615";
constexpr std::size_t kMaxReplyLines = 1000;
constexpr std::size_t kCodeLength = 3;
constexpr unsigned kMaxRepeats = 3;

void require(bool condition, Result failure = Result::ProtocolFailure)
{
    if (!condition)
        throw failure;
}

/// A line end in an address would start another command, and a cut one would name somebody else.
bool isSendable(std::string_view address)
{
    return address.size() <= kMaxAddressLength &&
           std::ranges::none_of(address, [](VXBYTE c) { return std::iscntrl(c); });
}

/// An address as the envelope's commands take it, between angle brackets, which a strict server demands. Of one that
/// has them already, as after a name ("Ann <ann@example.org>"), only the part between them is taken.
std::string bracketed(std::string_view address)
{
    if (const std::size_t open = address.rfind('<'); open != address.npos && address.ends_with('>'))
        return std::string(address.substr(open));
    return "<" + std::string(address) + ">";
}

std::string localHostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    return gethostname(name, HOST_NAME_MAX) == 0 ? name : "locahost";
}

std::optional<VXUINT64> remainingSize(VXStream* stream)
{
    if (!(stream->getStat() & VX_STREAM_SEEK))
        return std::nullopt;
    const VXUINT64 start = stream->tell();
    const VXUINT64 end = stream->seek(0, VX_SEEK_DIR_END);
    stream->seek(static_cast<VXINT64>(start), VX_SEEK_DIR_BEGIN);
    return end - start;
}

/// The number after the SIZE keyword; 0, which sets no limit, when there is no proper one.
VXUINT64 sizeLimitIn(std::string_view line)
{
    VXUINT64 limit = 0;
    line.remove_prefix(std::min(line.find_first_not_of(' ', line.find(' ')), line.size()));
    const char* end = std::from_chars(line.begin(), line.end(), limit).ptr;
    return end == line.end() || *end == ' ' ? limit : 0;
}

/// A line of the server's as it may be shown: a control character in it could clear the screen or send the terminal a
/// command. A zero byte would end the conversion, and hide the rest; it is shown as the others are.
std::string shown(std::string_view line)
{
    std::string terminable;
    for (const char byte : line)
        terminable += byte == 0 ? std::string("\\x00") : std::string(1, byte);
    return vxNarrow(vxShownText(VXString(terminable).view()).str());
}

} // namespace

void VXSendEmailMessage::addEnvelopeRecipients(std::string_view list)
{
    while (!list.empty()) {
        m_recipients.emplace_back(list.substr(0, list.find(',')));
        list.remove_prefix(std::min(m_recipients.back().size() + 1, list.size()));
    }
}

Result VXSendEmailMessage::sendMessage(VXStream* message)
{
    m_messageSize = remainingSize(message);
    Result result = Result::Delivered;
    try {
        checkEnvelope();
        connect();
        greet();
        secure();
        authenticate();
        announceSender();
        announceRecipients();
        sendData(message);
    } catch (Result failure) {
        result = failure;
        setFailure("the server replied \"" + m_lastReply + "\"");
    }
    quit();
    return result;
}

void VXSendEmailMessage::setFailure(std::string reason)
{
    if (m_failure.empty())
        m_failure = std::move(reason);
}

std::string VXSendEmailMessage::describe(const VXException& failure) const
{
    const auto* fileFailure = dynamic_cast<const VXFileException*>(&failure);
    const int error = fileFailure ? static_cast<int>(fileFailure->getSystemError()) : 0;
    if (failure.getStatus() == VX_E_FILE_TIMEOUT || error == ETIMEDOUT) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_server.timeout).count();
        return "timed out: the conversation with " + m_server.host + " did not end within " + std::to_string(seconds) +
               " seconds";
    }
    if (failure.getStatus() == VX_E_FILE_CANNOT_CONNECT)
        return "cannot connect to " + m_server.host + (error ? std::string(": ") + std::strerror(error) : "");
    if (failure.getStatus() == VX_E_ABORT)
        return "interrupted";
    return "the connection to " + m_server.host + " broke" + (error ? std::string(": ") + std::strerror(error) : "");
}

void VXSendEmailMessage::checkEnvelope()
{
    if (!isSendable(m_sender))
        setFailure("the sender's address cannot be sent");
    else if (m_recipients.empty())
        setFailure("no recipients");
    else if (!std::ranges::all_of(m_recipients, isSendable))
        setFailure("a recipient's address cannot be sent");
    require(m_failure.empty(), m_recipients.empty() ? Result::NoRecipients : Result::RecipientRefused);
}

void VXSendEmailMessage::connect()
{
    try {
        m_connection.emplace(m_server.host, m_server.port, m_server.timeout);
    } catch (const VXException& failure) {
        setFailure(describe(failure));
        throw Result::ConnectionFailure;
    }
    require(readReply() == kReady);
}

void VXSendEmailMessage::greet()
{
    const std::string host = localHostName();
    if (command("EHLO " + host) == kOk)
        readExtensions();
    else
        require(command("HELO " + host) == kOk);
    m_takesCommands = true;
}

void VXSendEmailMessage::readExtensions()
{
    // What a server says in clear counts for nothing once the conversation is secured, and the other way round.
    m_serverTakesSize = false;
    m_offersTls = false;
    m_mechanism = Mechanism::None;
    for (const std::string& line : m_replyLines) {
        if (line == "STARTTLS")
            m_offersTls = true;
        else if (line.starts_with("SIZE")) {
            m_serverTakesSize = true;
            const VXUINT64 limit = sizeLimitIn(line);
            const bool fits = limit == 0 || m_messageSize.value_or(0) <= limit;
            if (!fits)
                setFailure("the message is larger than the server takes (" + std::to_string(limit) + " bytes)");
            require(fits, Result::TooLarge);
        } else if (line.starts_with("AUTH") && m_mechanism == Mechanism::None) {
            if (line.find("LOGIN") != line.npos)
                m_mechanism = Mechanism::Login;
            else if (line.find("PLAIN") != line.npos)
                m_mechanism = Mechanism::Plain;
        }
    }
}

void VXSendEmailMessage::secure()
{
    // Only a login has a secret to keep. Mail without one goes as it always went, so that a relay whose certificate
    // nobody can check (a system's own, made at its installation) still takes it.
    if (m_server.user.empty())
        return;
    if (!m_offersTls || m_connection->isSecure())
        return refuseCredentialsInClear();
    if (command("STARTTLS") != kReady)
        return refuseCredentialsInClear();
    // Until the handshake is done, nothing more may be said in clear.
    m_takesCommands = false;
    std::string why;
    try {
        why = m_connection->startTls(m_server.host, m_server.caFile);
    } catch (const VXException& failure) {
        why = describe(failure);
    }
    if (!why.empty()) {
        setFailure("no secure connection to " + m_server.host + ": " + why);
        throw Result::ConnectionFailure;
    }
    m_takesCommands = true;
    require(command("EHLO " + localHostName()) == kOk);
    readExtensions();
}

void VXSendEmailMessage::refuseCredentialsInClear()
{
    if (m_connection->isSecure() || m_server.user.empty() || m_mechanism == Mechanism::None)
        return;
    setFailure("the server offers no secure connection (STARTTLS), and the password is never sent in clear");
    throw Result::ProtocolFailure;
}

void VXSendEmailMessage::authenticate()
{
    if (m_server.user.empty() || m_mechanism == Mechanism::None)
        return;
    const std::string request = m_mechanism == Mechanism::Login ? "AUTH LOGIN" : "AUTH PLAIN";
    int code = command(request);
    for (; code == kTryAgain && m_repeats < kMaxRepeats; ++m_repeats)
        code = command(request);
    if (code != kGoOn)
        return;

    const VXBytes user = vxBytes(m_server.user.data(), m_server.user.size());
    if (m_mechanism == Mechanism::Login) {
        code = sendCredential(user);
        if (code == kGoOn)
            code = sendCredential(m_server.password);
    } else {
        VXSimpleSecureBuffer both;
        ByteWriter(both).u8(0).bytes(user).u8(0).bytes(m_server.password);
        code = sendCredential(both);
    }
    require(code == kAuthenticated);
}

void VXSendEmailMessage::announceSender()
{
    std::string request = "MAIL FROM:" + bracketed(m_sender);
    if (m_serverTakesSize && m_messageSize)
        request += " SIZE=" + std::to_string(*m_messageSize);

    int code = command(request);
    for (m_repeats = 0; code == kTryAgain && m_repeats < kMaxRepeats; code = command(request)) {
        ++m_repeats;
        authenticate();
    }
    require(code == kOk, code == kNoStorage || code == kOverQuota ? Result::TooLarge : Result::ProtocolFailure);
}

void VXSendEmailMessage::announceRecipients()
{
    for (const std::string& recipient : m_recipients) {
        const int code = command("RCPT TO:" + bracketed(recipient));
        const bool taken = code == kOk || code == kWillForward || code == kWillTry;
        if (!taken)
            setFailure("the server replied \"" + m_lastReply + "\" to the recipient " + recipient);
        require(taken, Result::RecipientRefused);
    }
}

void VXSendEmailMessage::sendData(VXStream* message)
{
    require(command("DATA") == kStartData);
    // From here a failure just drops the connection: the end marker would have half a message delivered.
    m_takesCommands = false;
    try {
        const VXStreamPtr lines = vxCreateLineStream(message, 0);
        char line[kMaxLineLength];
        for (VXUINT32 length; (length = lines->read(line, sizeof line)) > 0 || !(lines->getStat() & VX_STREAM_EOF);) {
            if (length > 0 && line[0] == '.')
                m_connection->write(".");
            m_connection->write({line, length});
            m_connection->write(kLineEnd);
        }
    } catch (const VXException& failure) {
        setFailure(describe(failure));
        throw Result::ProtocolFailure;
    }
    m_takesCommands = true;
    require(command("\r\n.") == kOk);
}

void VXSendEmailMessage::quit() noexcept
{
    try {
        if (m_takesCommands)
            sendLine("QUIT", "QUIT");
    } catch (...) {
        // The fate of the message is settled.
    }
    m_connection.reset();
}

int VXSendEmailMessage::command(const std::string& line)
{
    sendLine(line, line);
    return readReply();
}

int VXSendEmailMessage::sendCredential(VXBytes secret)
{
    VXSimpleSecureBuffer encoded;
    vxBase64Encode(encoded, secret.data(), static_cast<VXUINT32>(secret.size()));
    sendLine(encoded.isEmpty() ? "" : encoded.chars(), "********");
    return readReply();
}

void VXSendEmailMessage::sendLine(std::string_view line, const std::string& traced)
{
    try {
        m_connection->write(line);
        m_connection->write(kLineEnd);
        m_connection->flush();
    } catch (const VXException& failure) {
        m_takesCommands = false;
        setFailure(describe(failure));
        throw Result::ConnectionFailure;
    }
    m_trace(traced + std::string(kLineEnd));
}

int VXSendEmailMessage::readReply()
{
    for (m_replyLines.clear(); m_replyLines.size() < kMaxReplyLines;) {
        std::string line;
        try {
            line = m_connection->readLine(kMaxLineLength + kLineEnd.size());
            if (line.empty())
                setFailure("the server closed the connection");
        } catch (const VXException& failure) {
            // No reply is as bad as a malformed one.
            setFailure(describe(failure));
        }
        m_lastReply = shown(line);
        m_trace(m_lastReply + std::string(kLineEnd));

        line.resize(std::max(line.size(), kCodeLength + 1), ' ');
        int code = 0;
        require(std::from_chars(line.data(), &line[kCodeLength], code).ptr == &line[kCodeLength]);
        m_replyLines.push_back(line.substr(kCodeLength + 1));
        if (line[kCodeLength] == ' ')
            return code;
        require(line[kCodeLength] == '-');
    }
    throw Result::ProtocolFailure;
}
