#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/delivery/Delivery.h"
#include "BREVIKC/delivery/MailMessage.h"
#include "BREVIKC/delivery/VXSendEmailMessage.h"
#include "BREVIKC/options/ServerAddress.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ScopeExit.h"
#include "fs/FileSystem.h"
#include "strings/NumberText.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileName.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXFileWipe.h>
#include <Arcavel/VXLocale.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>

namespace {

using Addresses = std::vector<std::string>;

struct Failure {
    VXUINT32 error;
    VXString name;
    /// The file itself cannot be sent, to anyone.
    bool ofFile = false;
};

std::string join(const Addresses& addresses)
{
    std::string text;
    for (const std::string& address : addresses)
        text += (text.empty() ? "" : ", ") + address;
    return text;
}

/// Empty when the subject has none, or one that could name further recipients.
std::string addressOf(const VXCertificate& certificate)
{
    constexpr std::string_view kLineStart = "\r\nE=";
    const std::string subject = "\r\n" + vxNarrow(certificate.text(VX_CERT_SUBJECT));
    const std::size_t found = subject.find(kLineStart);
    if (found == subject.npos)
        return {};
    const std::size_t start = found + kLineStart.size();
    const std::string address = subject.substr(start, subject.find("\r\n", start) - start);
    const bool isPlain =
        std::ranges::none_of(address, [](VXBYTE c) { return c == ',' || c == ' ' || std::iscntrl(c); });
    return isPlain ? address : std::string();
}

/// False when there are no recipients at all.
bool addEncryptionRecipients(const VXCertificateStore& store, Addresses& to)
{
    const VXCertificateList certificates = store.getCertificates();
    bool complete = !certificates.empty();
    for (const auto& certificate : certificates) {
        if (std::string address = addressOf(*certificate); !address.empty())
            to.push_back(std::move(address));
        else
            complete = false;
    }
    if (!complete)
        reportWarning(WARN_RECIPIENT_WITHOUT_ADDRESS);
    return !certificates.empty();
}

/// Composes each message in a temporary file, so that its size is known when the server is asked to take it.
class Mailer {
public:
    Mailer(ZipOptions& options, VXCSTR archiveName)
        : m_options(options), m_flags(options.getOptInt32(VX_OPT_MAIL_OPTIONS))
    {
        m_message.cc = join(options.mailCcList);
        m_message.from = vxNarrow(options.getOptString(VX_OPT_MAIL_FROM));
        m_message.replyTo = vxNarrow(options.getOptString(VX_OPT_MAIL_REPLY_TO));
        m_message.subject = options.mailSubject;
        m_message.body = options.mailBody;
        m_message.archiveName = archiveName;
        if (m_flags & MAIL_INSTRUCTIONS)
            vxFileNameMakePath(m_message.instructionsPath, options.session->getPath(VX_SESSION_PATH_PROGRAM_FOLDER),
                               L"How to UNZIP.txt");

        setServer(vxNarrow(options.getOptString(VX_OPT_MAIL_SERVER)));
        m_server.user = vxNarrow(options.getOptString(VX_OPT_MAIL_USER));
        VXUINT32 length = 0;
        vxUnicode2Code(m_server.password, options.getOptString(VX_OPT_MAIL_PASSWORD), VX_NPOS, &length);
        m_server.password.resize(length);
        m_server.timeout = std::chrono::seconds(options.getOptInt32(VX_OPT_TIMEOUT));
        m_server.caFile = vxNarrow(options.session->getPath(VX_SESSION_PATH_CA_FILE));
    }

    /// Each group of recipients that gets a message of its own is tried in turn; the files of one group stop at the
    /// first failure, which `failed` is told of, and a file that cannot be sent to anyone stops all. Returns whether
    /// every file reached everyone.
    bool send(const Addresses& to, const HeldFiles& files, const std::function<void(const Failure&)>& failed)
    {
        try {
            const VXStreamPtr spool = createSpool();
            const ScopeExit wipe([&] { wipeSpool(spool); });
            bool sent = true;
            for (const Addresses& group : groupsOf(to)) {
                for (std::size_t index = 0; index < files.names().size(); ++index) {
                    std::optional<Failure> failure = sendFile(spool, group, files, index);
                    if (!failure)
                        continue;
                    sent = false;
                    if (group.size() < to.size() && !failure->ofFile)
                        failure->name += L" (to " + VXString(group.front().c_str()) + L")";
                    failed(*failure);
                    if (failure->ofFile)
                        return false;
                    break;
                }
                if (g_abort)
                    return false;
            }
            return sent;
        } catch (const VXFileException& failure) {
            // Such as a spool that does not fit in the temporary folder, which the failure names.
            failed(Failure{ERR_CANNOT_MAIL, withCause(failure)});
        } catch (...) {
            failed(Failure{ERR_CANNOT_MAIL, m_message.archiveName});
        }
        return false;
    }

private:
    /// The setting holds "server:port", or the server alone for the default port.
    void setServer(const std::string& text)
    {
        ServerAddress address;
        if (parseServer(text, address) != 0) {
            m_server.host = text;
            return;
        }
        m_server.host = address.server;
        if (address.port.value_or(0) != 0)
            m_server.port = static_cast<VXUINT16>(*address.port);
    }

    /// The archive's name, with what the system said and the file or folder that it said it of.
    VXString withCause(const VXFileException& failure) const
    {
        const auto cause = static_cast<int>(failure.getSystemError());
        if (cause == 0)
            return m_message.archiveName;
        const VXString where = failure.getFileName().isEmpty() ? VXString() : L": " + failure.getFileName();
        return m_message.archiveName + L" (" + VXString(std::strerror(cause)) + where + L")";
    }

    VXStreamPtr createSpool()
    {
        const VXCSTR folder = m_options.getOptString(VX_OPT_TEMP_PATH);
        try {
            return openSpool(folder);
        } catch (const VXException&) {
            reportWarning(WARN_INVALID_TEMP_FOLDER, folder);
            return openSpool(nullptr);
        }
    }

    /// Without a name, so that a killed run leaves no copy of the message behind.
    static VXStreamPtr openSpool(VXCSTR folder)
    {
        VXString systemFolder;
        return vxCreateTempFileStream(folder && *folder ? folder : g_pFileSystem->getTempPath(systemFolder).str());
    }

    void wipeSpool(VXStream* spool) const
    {
        const ScopeExit close([spool] { spool->close(); });
        if (const VX_FILE_WIPE wipe = m_options.getFileWipe(); wipe != VX_FILE_WIPE_NONE)
            vxFileWipeStream(nullptr, nullptr, nullptr, m_message.archiveName, spool, wipe);
    }

    /// Those who get one message together.
    std::vector<Addresses> groupsOf(const Addresses& to) const
    {
        if ((m_flags & (MAIL_EACH | MAIL_UNDISCLOSED)) != MAIL_EACH)
            return {to};
        std::vector<Addresses> groups;
        for (const std::string& address : to)
            groups.push_back({address});
        return groups;
    }

    /// Mails the file at `index` of `files`: as many bytes of it as it had when it was opened, and only while it is
    /// still as it was then.
    std::optional<Failure> sendFile(VXStream* spool, const Addresses& to, const HeldFiles& files, std::size_t index)
    {
        const VXString& path = files.names()[index];
        VXStream* const file = files.rewound(index);
        if (const VXString why = files.whyNotAsOpened(index); !why.isEmpty())
            return Failure{file ? ERR_CANNOT_MAIL : ERR_CANNOT_OPEN, path + L" (" + why + L")", true};
        // The empty group names nobody, and is what a header that names nobody must be.
        m_message.to = m_flags & MAIL_UNDISCLOSED ? "Undisclosed recipients:;" : join(to);
        spool->setSize(0);
        const VXUINT64 read = writeMail(spool, m_message, path, file, files.size(index));
        // The message holds a copy of the file from here on; that copy is what every recipient gets.
        if (const VXString why = files.whyNotAsOpened(index, read); !why.isEmpty())
            return Failure{ERR_CANNOT_MAIL, path + L" (" + why + L")", true};
        spool->flush();
        spool->seek(0, VX_SEEK_DIR_BEGIN);

        VXSendEmailMessage client(m_server, printBytes);
        client.setEnvelopeSender(m_message.from);
        for (const Addresses* list :
             std::initializer_list<const Addresses*>{&to, &m_options.mailCcList, &m_options.mailBccList}) {
            for (const std::string& address : *list)
                client.addEnvelopeRecipients(address);
        }
        if (client.sendMessage(spool) == VXSendEmailMessage::Result::Delivered)
            return std::nullopt;
        printErrorFormat(L"Mail Error: %1!t!", client.failure().c_str());
        return Failure{ERR_CANNOT_MAIL, path};
    }

    ZipOptions& m_options;
    const VXUINT32 m_flags;
    MailMessage m_message;
    VXSendEmailMessage::Server m_server;
};

} // namespace

bool emailArchive(ZipOptions& options, VXCSTR archiveName, const HeldFiles& files)
{
    if (options.command != CMD_MAILTO && options.lastWarning != 0) {
        reportWarning(WARN_MAIL_SKIPPED, vx_ui32tow(options.lastWarning));
        return false;
    }

    Addresses to = options.mailToList;
    const bool toRecipients = (options.getOptInt32(VX_OPT_MAIL_OPTIONS) & MAIL_TO_RECIPIENTS) && options.recipientStore;
    if (toRecipients && !addEncryptionRecipients(*options.recipientStore, to))
        return false;
    if (to.empty() || vxView(options.getOptString(VX_OPT_MAIL_FROM)).empty() ||
        vxView(options.getOptString(VX_OPT_MAIL_SERVER)).empty()) {
        reportWarning(WARN_MAIL_INCOMPLETE);
        return false;
    }

    // Each failure is reported at once, and the recipients after it are still tried; once all have been, a failure
    // ends the run as an error of mailing does, unless the other files of the run have archives and messages of their
    // own.
    std::optional<VXUINT32> failed;
    const bool sent = Mailer(options, archiveName).send(to, files, [&](const Failure& failure) {
        if (!g_abort)
            reportErrorAndGoOn(failure.error, failure.name);
        failed = failure.error;
    });
    if (g_abort && !sent)
        reportError(ERR_USER_ABORT);
    else if (failed && !options.archiveEach && isFatalError(*failed))
        endRun();
    return sent;
}
