#include "BREVIKC/console/SnmpTrapSender.h"

#include "BREVIKC/Version.h"
#include "core/SharedLibrary.h"
#include "text/TextFormat.h"

#include <Arcavel/VXException.h>

#include <vector>

// clang-format off: the configuration comes first.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on
#include <unistd.h>

namespace {

struct NetSnmp {
    // Left to itself, the library complains on standard error.
    NetSnmp() { netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG); }

    const SharedLibrary library{"libnetsnmp.so.40", VX_E_FILE_CANNOT_CONNECT};
    VX_IMPORT(library, netsnmp_register_loghandler);
    VX_IMPORT(library, snmp_sess_init);
    VX_IMPORT(library, snmp_sess_open);
    VX_IMPORT(library, snmp_sess_send);
    VX_IMPORT(library, snmp_sess_close);
    VX_IMPORT(library, snmp_pdu_create);
    VX_IMPORT(library, snmp_pdu_add_variable);
    VX_IMPORT(library, snmp_free_pdu);
    VX_IMPORT(library, get_uptime);
};

const NetSnmp& netSnmp()
{
    static const NetSnmp library;
    return library;
}

using ObjectId = std::vector<oid>;

/// The scalars below the enterprise's arc.
enum Variable : oid {
    kProductName = 101,
    kProductVersion = 102,
    kMessageNumber = 103,
    kJobId = 104,
    kProcessId = 105,
    kMessageText = 106,
    kCommandLine = 107,
    kCurrentFolder = 108,
    kReturnCode = 110,
};

ObjectId enterpriseId(std::initializer_list<oid> arcs)
{
    ObjectId id{1, 3, 6, 1, 4, 1, BREVIKC_SNMP_ENTERPRISE};
    for (const oid arc : arcs)
        id.push_back(arc);
    return id;
}

ObjectId trapId(Severity severity)
{
    constexpr oid kTraps = 204;
    constexpr oid kErrorTrap = 1;
    constexpr oid kWarningTrap = 2;
    constexpr oid kInformationTrap = 3;
    const oid trap = severity == Severity::error     ? kErrorTrap
                     : severity == Severity::warning ? kWarningTrap
                                                     : kInformationTrap;
    return enterpriseId({kTraps, 0, trap});
}

/// A trap that is being filled. One binding that fails spoils it.
class TrapPdu {
public:
    explicit TrapPdu(Severity severity)
    {
        const ObjectId sysUpTime{1, 3, 6, 1, 2, 1, 1, 3, 0};
        const ObjectId snmpTrapOid{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
        const long uptime = netSnmp().get_uptime();
        const ObjectId trap = trapId(severity);
        add(sysUpTime, ASN_TIMETICKS, &uptime, sizeof uptime);
        add(snmpTrapOid, ASN_OBJECT_ID, trap.data(), trap.size() * sizeof(oid));
    }

    void addText(Variable variable, std::string_view text)
    {
        if (!text.empty())
            add(enterpriseId({variable, 0}), ASN_OCTET_STR, text.data(), text.size());
    }

    void addNumber(Variable variable, u_char type, long value)
    {
        add(enterpriseId({variable, 0}), type, &value, sizeof value);
    }

    void send(void* session)
    {
        // The library frees what it has sent.
        if (m_pdu && netSnmp().snmp_sess_send(session, m_pdu.get()))
            static_cast<void>(m_pdu.release());
    }

private:
    void add(const ObjectId& name, u_char type, const void* value, std::size_t size)
    {
        if (m_pdu && !netSnmp().snmp_pdu_add_variable(m_pdu.get(), name.data(), name.size(), type, value, size))
            m_pdu.reset();
    }

    std::unique_ptr<netsnmp_pdu, void (*)(netsnmp_pdu*)> m_pdu{netSnmp().snmp_pdu_create(SNMP_MSG_TRAP2),
                                                               netSnmp().snmp_free_pdu};
};

} // namespace

SnmpTrapSender::SnmpTrapSender(const std::string& host, VXUINT32 port, std::string community)
{
    // Net-SNMP heeds a port only as part of the peer's name.
    std::string peer = host + ':' + std::to_string(port);
    try {
        netsnmp_session settings;
        netSnmp().snmp_sess_init(&settings);
        settings.version = SNMP_VERSION_2c;
        settings.peername = peer.data();
        settings.community = reinterpret_cast<u_char*>(community.data());
        settings.community_len = community.size();
        if (void* session = netSnmp().snmp_sess_open(&settings))
            m_session.reset(session, netSnmp().snmp_sess_close);
    } catch (const VXException&) {
        // The library is not installed.
    }
}

void SnmpTrapSender::send(const SnmpTrap& trap) const
{
    if (!m_session)
        return;
    TrapPdu pdu(trap.severity);
    pdu.addText(kProductName, "BREVIKC");
    pdu.addText(kProductVersion,
                vxNarrow(vxTextFormatted(nullptr, L"%1!u!.%2!02u!.%3!02u!", kMajorVersion, kMinorVersion, kBuildStep)));
    pdu.addNumber(kProcessId, ASN_INTEGER, getpid());
    pdu.addText(kJobId, trap.jobId);
    pdu.addNumber(kMessageNumber, ASN_INTEGER, trap.messageNumber);
    pdu.addText(kMessageText, trap.text);
    pdu.addText(kCurrentFolder, trap.folder);
    pdu.addText(kCommandLine, trap.commandLine);
    if (trap.returnCode)
        pdu.addNumber(kReturnCode, ASN_UNSIGNED, *trap.returnCode);
    pdu.send(m_session.get());
}
