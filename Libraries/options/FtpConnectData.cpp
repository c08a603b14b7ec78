#include "options/FtpConnectData.h"

#include "options/FieldTable.h"

namespace {

constexpr FieldTable kFields{
    Field("flags", &FtpConnectData::flags, codec::kHex),
    Field("server", &FtpConnectData::server, codec::kUtf8),
    Field("user", &FtpConnectData::user, codec::kUtf8),
    Field("password", &FtpConnectData::password, codec::kPassword).removedWhenEmpty(),
    Field("auth", &FtpConnectData::account, codec::kPassword).removedWhenEmpty(),
    Field("remote_path", &FtpConnectData::remotePath, codec::kUtf8),
    Field("timeout", &FtpConnectData::timeout, codec::kDecimal, FtpConnectData::kDefaultTimeout),
};

} // namespace

void FtpConnectData::reset()
{
    kFields.reset(*this);
}

void FtpConnectData::loadXML(const VXXMLElement& element, VXUINT32 loadFlags)
{
    reset();
    kFields.load(*this, element, {loadFlags});
}

void FtpConnectData::saveXML(VXXMLElement& element) const
{
    kFields.save(*this, element);
}
