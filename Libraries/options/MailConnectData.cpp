#include "options/MailConnectData.h"

#include "options/FieldTable.h"

namespace {

constexpr FieldTable kFields{
    Field("flags", &MailConnectData::flags, codec::kHex),
    Field("server", &MailConnectData::server, codec::kUtf8),
    Field("user", &MailConnectData::user, codec::kUtf8),
    Field("password", &MailConnectData::password, codec::kPassword).removedWhenEmpty(),
    ListField("to", &MailConnectData::to).keepingDuplicates(),
    ListField("cc", &MailConnectData::cc).keepingDuplicates(),
    ListField("bcc", &MailConnectData::bcc).keepingDuplicates(),
    Field("from", &MailConnectData::from, codec::kUtf8),
    Field("reply_to", &MailConnectData::replyTo, codec::kUtf8),
    Field("subject", &MailConnectData::subject, codec::kUtf8).inLastChild(),
    Field("body", &MailConnectData::body, codec::kUtf8).inLastChild(),
};

} // namespace

void MailConnectData::reset()
{
    kFields.reset(*this);
}

void MailConnectData::loadXML(const VXXMLElement& element, VXUINT32 loadFlags)
{
    reset();
    kFields.load(*this, element, {loadFlags});
}

void MailConnectData::saveXML(VXXMLElement& element) const
{
    kFields.save(*this, element);
}
