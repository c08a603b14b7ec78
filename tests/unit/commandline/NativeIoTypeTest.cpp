#include "BREVIKC/console/NativeIoType.h"
#include "support/Testing.h"

#include <string>

namespace {

/// An extra field of one record: the id and size little-endian, then the data.
std::string record(VXUINT16 id, const std::string& data)
{
    return std::string{char(id & 0xFF), char(id >> 8), char(data.size() & 0xFF), char(data.size() >> 8)} + data;
}

std::vector<VXUINT16> typesIn(const std::string& field)
{
    return findNativeIoTypes({reinterpret_cast<LPCBYTE>(field.data()), field.size()});
}

TEST(NativeIoType, IsReadFromWholeSubRecordsOnly)
{
    const std::string zos = "\xE9\xF3\xF9\xF0";
    const std::string native = std::string("\x00\x06\x00\x75\x80\x12", 6);
    const std::string other = std::string("\x00\x05\x00\x10\x01", 5);
    const std::pair<std::string, std::vector<VXUINT16>> cases[] = {
        {record(0x0065, zos + other + native), {0x8012}},
        {record(0x0001, "xy") + record(0x0065, zos + native), {0x8012}},
        {record(0x0065, zos + std::string("\x00\x06\x00\x75\x00\x12", 6)), {}},
        // A sub-record longer than its field, one of length 0, a field cut short: the walk ends quietly.
        {record(0x0065, zos + std::string("\x00\x09\x00\x75\x80\x12", 6)), {}},
        {record(0x0065, zos + std::string("\x00\x00\x00\x75", 4) + native), {}},
        {record(0x0065, zos + native).substr(0, 9), {}},
        {record(0x0065, "\xE9\xF3"), {}},
        {record(0x0065, zos + std::string("\x00\x04\x00\x75", 4)), {}},
    };
    for (const auto& [field, types] : cases)
        EXPECT_EQ(typesIn(field), types);
}

} // namespace
