// The options for mailing an archive.

#include "BREVIKC/options/ListFile.h"
#include "BREVIKC/options/ServerAddress.h"
#include "BREVIKC/options/handlers/Families.h"

namespace {

constexpr Keyword kMailWords[] = {
    {"EACH", MAIL_EACH, "-"},
    {"INSTRUCTIONS", MAIL_INSTRUCTIONS, "-"},
    {"UNDISCLOSED", MAIL_UNDISCLOSED, "-"},
    {"ALL", MAIL_EACH | MAIL_INSTRUCTIONS | MAIL_UNDISCLOSED},
    {"NONE", 0},
};

constexpr Keyword kMailToWords[] = {{"RECIPIENTS", MAIL_TO_RECIPIENTS}};

struct AddressList {
    OptionId option;
    VX_OPTION_ID id;
    std::vector<std::string> DeliverySettings::*addresses;

    void read(ZipOptions& options, const char* value, bool report) const
    {
        forEachName(options, option, value, report,
                    [&](const char* address) { (options.*addresses).push_back(address); });
    }
};

constexpr AddressList kTo{OPT_MAILTO, VX_OPT_MAIL_TO, &ZipOptions::mailToList};
constexpr AddressList kCc{OPT_MAILCC, VX_OPT_MAIL_CC, &ZipOptions::mailCcList};
constexpr AddressList kBcc{OPT_MAILBCC, VX_OPT_MAIL_BCC, &ZipOptions::mailBccList};

struct MailText {
    VX_OPTION_ID id;
    std::string DeliverySettings::*text;
    std::size_t maxFileSize;

    void read(ZipOptions& options, const char* value, bool report) const
    {
        const auto file = listFileOf(options, value);
        options.*text = file ? readSubOptionFile(*file, maxFileSize, report).value_or("") : value;
    }
};

constexpr MailText kSubject{VX_OPT_MAIL_SUBJECT, &ZipOptions::mailSubject, 1024};
constexpr MailText kBody{VX_OPT_MAIL_BODY, &ZipOptions::mailBody, 1024 * 1024};

template <const AddressList& List>
VXUINT32 addAddresses(ZipOptions& options, const char* value)
{
    List.read(options, value, true);
    options.optionData->addStringItem(List.id, VXString(value).c_str());
    return 0;
}

template <const AddressList& List>
VXUINT32 dropAddresses(ZipOptions& options, const char*)
{
    (options.*List.addresses).clear();
    options.optionData->clearStringList(List.id);
    return 0;
}

VXUINT32 mailTo(ZipOptions& options, const char* value)
{
    VXUINT32 bit = 0;
    if (vxSearchOption(value, kMailToWords, bit) != 0)
        return addAddresses<kTo>(options, value);
    options.setOptInt32(VX_OPT_MAIL_OPTIONS, options.getOptInt32(VX_OPT_MAIL_OPTIONS) | bit);
    return 0;
}

VXUINT32 mailToNobody(ZipOptions& options, const char* value)
{
    options.setOptInt32(VX_OPT_MAIL_OPTIONS, options.getOptInt32(VX_OPT_MAIL_OPTIONS) & ~MAIL_TO_RECIPIENTS);
    return dropAddresses<kTo>(options, value);
}

template <const MailText& Text>
VXUINT32 setText(ZipOptions& options, const char* value)
{
    Text.read(options, value, true);
    return storeText<Text.id>(options, value);
}

VXUINT32 chooseMailOptions(ZipOptions& options, const char* value)
{
    if (storeBits<VX_OPT_MAIL_OPTIONS, kMailWords>(options, value) != 0)
        return ERR_UNKNOWN_SUB_OPTION;
    return 0;
}

VXUINT32 setMailServer(ZipOptions& options, const char* value)
{
    ServerAddress address;
    if (const VXUINT32 status = parseServer(value, address))
        return status;
    options.setOptString(VX_OPT_MAIL_SERVER, VXString(serverAndPort(address)));
    options.setOptString(VX_OPT_MAIL_USER, VXString(address.user));
    options.setOptString(VX_OPT_MAIL_PASSWORD, VXString(address.password));
    return 0;
}

constexpr OptionEntry kEntries[] = {
    {OPT_MAILBCC, required<addAddresses<kBcc>>, dropAddresses<kBcc>},
    {OPT_MAILBODY, required<setText<kBody>>, sequence<assignText<kBody.text>, restore<kBody.id>>},
    {OPT_MAILCC, required<addAddresses<kCc>>, dropAddresses<kCc>},
    {OPT_MAILFROM, required<storeText<VX_OPT_MAIL_FROM>>, restore<VX_OPT_MAIL_FROM>},
    {OPT_MAILOPTIONS, required<chooseMailOptions>, restore<VX_OPT_MAIL_OPTIONS>},
    {OPT_MAILREPLYTO, required<storeText<VX_OPT_MAIL_REPLY_TO>>, restore<VX_OPT_MAIL_REPLY_TO>},
    {OPT_MAILSERVER, required<setMailServer>, restore<VX_OPT_MAIL_SERVER, VX_OPT_MAIL_USER, VX_OPT_MAIL_PASSWORD>},
    {OPT_MAILSUBJECT, required<setText<kSubject>>, sequence<assignText<kSubject.text>, restore<kSubject.id>>},
    {OPT_MAILTO, ifValue<mailTo>, mailToNobody},
};

} // namespace

constinit const OptionFamily kMailOptions = kEntries;

void loadConfiguredMail(ZipOptions& options, bool report)
{
    for (const AddressList& list : {kTo, kCc, kBcc}) {
        for (const VXString& value : options.getOptStrings(list.id))
            list.read(options, vxNarrow(value).c_str(), report);
    }
    for (const MailText& text : {kSubject, kBody})
        text.read(options, vxNarrow(options.getOptString(text.id)).c_str(), report);
}
