#include "options/VirusScanData.h"

#include "options/FieldTable.h"

namespace {

constexpr FieldTable kFields{
    Field("flags", &VirusScanData::flags, codec::kHex),
    Field("program", &VirusScanData::program, codec::kUtf8).inChild(),
    Field("program_args", &VirusScanData::arguments, codec::kUtf8).inChild(),
    Field("description", &VirusScanData::description, codec::kUtf8).inChild(),
};

} // namespace

void VirusScanData::reset()
{
    kFields.reset(*this);
}

void VirusScanData::loadXML(const VXXMLElement& element)
{
    reset();
    kFields.load(*this, element);
}

void VirusScanData::saveXML(VXXMLElement& element) const
{
    kFields.save(*this, element);
}
