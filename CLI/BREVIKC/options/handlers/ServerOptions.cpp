// The options that name directories, key servers and the server to which an archive is uploaded.

#include "BREVIKC/certs/CertStoreMgr.h"
#include "BREVIKC/options/CertificateLookup.h"
#include "BREVIKC/options/ServerAddress.h"
#include "BREVIKC/options/handlers/Families.h"

namespace {

constexpr Keyword kConnectFlags[] = {
    {"SSL", VX_CONNECT_SSL, "-"},
    {"GSS", VX_CONNECT_GSS, "-"},
    {"REFERRALS", ~VX_CONNECT_NO_REFERRALS, "-"},
};

constexpr Keyword kWebSchemes[] = {
    {"http://", VX_CONNECT_HTTP},
    {"https://", VX_CONNECT_HTTP | VX_CONNECT_SSL},
};

VXUINT32 defaultPort(VXUINT32 flags)
{
    if (flags & VX_CONNECT_HTTP)
        return VX_PORT_KEY_SERVER;
    return flags & VX_CONNECT_SSL ? VX_PORT_LDAPS : VX_PORT_LDAP;
}

/// A new record goes before that of the local stores, so that it is searched first.
VXCertStoreDataPtr recordFor(VXCertConfigData& config, const VXString& server)
{
    if (VXCertStoreDataPtr record = config.findStore(server.c_str(), VX_STORE_DATA_LDAP, nullptr))
        return record;

    VXUINT32 index = 0;
    const bool hasLocalRecord = config.findStore(nullptr, VX_STORE_DATA_LOCAL, &index).isValid();
    VXCertStoreDataPtr record = config.createStore(server.c_str(), VX_STORE_DATA_LDAP);
    config.addStore(record, hasLocalRecord ? index : VX_CERT_CONFIG_APPEND);
    return record;
}

VXUINT32 addDirectory(ZipOptions& options, OptionId option, std::string_view text, VXUINT32 flags)
{
    if (!policyAllows(option, options.isLocked(VX_LOCK_CERT_CONFIG), true))
        return 0;

    ServerAddress address;
    if (parseUserServerPath(text, address) != 0 || (address.server.empty() && address.path.empty()))
        return ERR_UNKNOWN_SUB_OPTION;
    if ((flags & VX_CONNECT_LDAP) && !address.flags.empty() &&
        combineKeywords(address.flags, kConnectFlags, flags) != 0)
        return ERR_UNKNOWN_SUB_OPTION;

    const VXString server(address.server);
    const VXCertStoreDataPtr record = recordFor(*vx_qi<VXCertConfigData>(options.optionData), server);
    auto* directory = vx_qi<VXLdapConnectData>(record);
    directory->setServer(server);
    directory->setPort(address.port.value_or(0) != 0 ? *address.port : defaultPort(flags));
    directory->setLogin(VXString(address.user), VXString(address.password));
    directory->setBase(VXString(address.path));
    directory->setConnectFlags(flags);
    directory->setFlags(directory->getFlags() | VX_STORE_DATA_ENABLED);
    // Connected when it is first searched, under the time-out that the whole command line and the settings give.
    getCertStoreMgr(options).addLdapConnect(directory, false);
    return 0;
}

VXUINT32 addLdapDirectory(ZipOptions& options, const char* value)
{
    return addDirectory(options, OPT_LDAP, value, VX_CONNECT_LDAP);
}

VXUINT32 addKeyServer(ZipOptions& options, const char* value)
{
    const std::string_view text = value;
    for (const Keyword& scheme : kWebSchemes) {
        if (equalsIgnoreCase(text.substr(0, scheme.name.size()), scheme.name))
            return addDirectory(options, OPT_KEYSERVER, text.substr(scheme.name.size()),
                                VX_CONNECT_KEY_SERVER | scheme.value);
    }
    return addDirectory(options, OPT_KEYSERVER, text, VX_CONNECT_KEY_SERVER | VX_CONNECT_LDAP);
}

/// The local stores stay: without them no certificate could be found at all.
VXUINT32 dropDirectories(ZipOptions& options, const char*)
{
    getCertStoreMgr(options).close();
    vx_qi<VXCertConfigData>(options.optionData)->reset();
    return 0;
}

VXUINT32 setTransferServer(ZipOptions& options, const char* value)
{
    ServerAddress address;
    if (const VXUINT32 status = parseServer(value, address))
        return status;

    options.setOptString(VX_OPT_FTP_SERVER, VXString(serverAndPort(address)));
    options.setOptString(VX_OPT_FTP_USER, VXString(address.user));
    options.setOptString(VX_OPT_FTP_PASSWORD, VXString(address.password));
    options.setOptString(VX_OPT_FTP_ACCOUNT, VXString(address.account));
    options.setOptString(VX_OPT_FTP_REMOTE_PATH, VXString(address.path));
    return 0;
}

template <bool Secure>
VXUINT32 transfer(ZipOptions& options, const char*)
{
    if (!options.getOptString(VX_OPT_FTP_SERVER))
        return ERR_UNKNOWN_SUB_OPTION;
    // FTP sends these as lines of their own, so that a line end in them would send commands of its own.
    for (const VXUINT32 id : {VX_OPT_FTP_USER, VX_OPT_FTP_PASSWORD, VX_OPT_FTP_ACCOUNT}) {
        if (vxView(options.getOptString(id)).find_first_of(L"\r\n") != std::wstring_view::npos)
            return ERR_UNKNOWN_SUB_OPTION;
    }
    options.transferGiven = true;
    options.sftp = Secure;
    // Each of the two protocols is a delivery of its own; a later server for the same one takes the earlier's place.
    std::erase_if(options.transfers, [](const TransferTarget& target) { return target.sftp == Secure; });
    const auto text = [&](VXUINT32 id) { return VXString(options.getOptString(id)); };
    options.transfers.push_back({Secure, text(VX_OPT_FTP_SERVER), text(VX_OPT_FTP_USER), text(VX_OPT_FTP_PASSWORD),
                                 text(VX_OPT_FTP_ACCOUNT), text(VX_OPT_FTP_REMOTE_PATH)});
    return 0;
}

VXUINT32 transferNothing(ZipOptions& options, const char*)
{
    options.transfers.clear();
    return 0;
}

constexpr OptionHandler kDropDirectories = unlessLocked<VX_LOCK_CERT_CONFIG, dropDirectories>;
constexpr OptionHandler kTransferNothing = sequence<
    transferNothing, assign<&ZipOptions::transferGiven, false>, assign<&ZipOptions::sftp, false>,
    restore<VX_OPT_FTP_SERVER, VX_OPT_FTP_USER, VX_OPT_FTP_PASSWORD, VX_OPT_FTP_ACCOUNT, VX_OPT_FTP_REMOTE_PATH>>;

constexpr OptionEntry kEntries[] = {
    {OPT_FTP, sequence<ifValue<setTransferServer>, transfer<false>>, kTransferNothing},
    {OPT_SFTP, sequence<ifValue<setTransferServer>, transfer<true>>, kTransferNothing},
    {OPT_KEYSERVER, required<addKeyServer>, kDropDirectories},
    {OPT_LDAP, required<addLdapDirectory>, kDropDirectories},
};

} // namespace

constinit const OptionFamily kServerOptions = kEntries;
