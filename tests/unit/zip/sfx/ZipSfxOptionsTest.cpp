#include "support/StringStream.h"
#include "support/Testing.h"

#include <Arcavel/VXZipSfx.h>

namespace {

/// A file with `body`, the part from the size field on, in a block of that level at `position`.
std::string fileWithBlock(std::size_t position, char level, std::string body)
{
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] ^= static_cast<char>(position + 1 + i);
    return std::string(position, '\0') + fromHex("504b090a 1500") + level + '\0' + body;
}

std::string le32(VXUINT32 value)
{
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

TEST(ZipSfxOptionsTest, TheBlockIsAlignedAndScrambledByPosition)
{
    const auto options = vxCreateZipSfxOptions();
    EXPECT_EQ(options->getSize(), 20u);
    options->setTitle(L"Title");
    options->setRunAfter(L"not written without its flag");
    EXPECT_EQ(options->getSize(), 31u);

    const auto file = vxMake<StringStream>(std::string(1000, '\0'));
    file->position = 1000;
    options->save(file);
    EXPECT_EQ(toHex(file->data),
              toHex(fileWithBlock(1008, 21, fromHex("1f000000 0200 0002 07000000 0500") + "Title" + le32(0))));
}

TEST(ZipSfxOptionsTest, WhatIsSavedIsLoaded)
{
    constexpr VXUINT16 kFlags = VX_SFX_FLAG_UTF8 | VX_SFX_FLAG_RUN_AFTER | VX_SFX_FLAG_PROGRAM_GROUPS |
                                VX_SFX_FLAG_REGISTER_EXTENSIONS | VX_SFX_OVERWRITE_NEVER;
    const auto saved = vxCreateZipSfxOptions();
    saved->setFlags(kFlags);
    saved->setDestination(L"/opt/größe");
    saved->setRunAfter(L"€ setup");
    saved->setProgramGroups(L"Tools|x|(\"Editor\",\"ed.exe\")|no pair|(b,c)||(after,gap)|");
    saved->setRegisterExtensions(L"^txt|$doc|^|^a^|^unfinished");
    const auto file = vxMake<StringStream>("stub");
    file->position = 4;
    saved->save(file);

    const auto loaded = vxCreateZipSfxOptions();
    ASSERT_TRUE(loaded->load(vxMake<StringStream>(file->data, 5)));
    EXPECT_EQ(loaded->getFlags(), kFlags);
    EXPECT_STREQ(loaded->getDestination(), L"/opt/größe");
    EXPECT_STREQ(loaded->getRunAfter(), L"€ setup");
    EXPECT_STREQ(loaded->getProgramGroupName(), L"Tools");
    EXPECT_STREQ(loaded->getProgramGroupItems(), L"Editor, ed.exe\r\nb, c\r\n");
    EXPECT_STREQ(loaded->getRegisterExtensionsDisplay(), L"txt, doc, , a^");

    EXPECT_FALSE(loaded->load(vxMake<StringStream>("x" + file->data))) << "not aligned";
    EXPECT_EQ(loaded->getSize(), 20u);
}

TEST(ZipSfxOptionsTest, OnlySoundBlocksAndEmptyTemplatesAreAccepted)
{
    const auto loads = [](const std::string& file) {
        return vxCreateZipSfxOptions()->load(vxMake<StringStream>(file));
    };
    const auto block = [](const std::string& body) { return fileWithBlock(24, 21, le32(12 + body.size()) + body); };
    const auto templateWith = [](VXUINT32 titleRoom) {
        std::string body = fromHex("0200 0000");
        for (const auto& [type, room] : {std::pair('\3', 4097u), {'\4', 1025u}, {'\5', titleRoom}, {'\2', 1025u}})
            body += le32(room + 2) + type + '\0' + std::string(room + 1, '\0');
        return fileWithBlock(0, 20, le32(body.size() + 4) + body + le32(0));
    };

    EXPECT_TRUE(loads(block(fromHex("0200 0000 03000000 6300 78 00000000")))) << "an unknown record";
    EXPECT_TRUE(loads(templateWith(1025)));
    EXPECT_FALSE(loads(templateWith(1024)));
    EXPECT_FALSE(loads(block(fromHex("0300 0000 00000000")))) << "a later version";
    EXPECT_FALSE(loads(block(fromHex("0200 0000 09000000 0500 78")))) << "a record beyond the end";
    EXPECT_FALSE(loads(block(fromHex("0200 0000 01000000 0500 78")))) << "a record without a type";
    EXPECT_FALSE(loads(block(fromHex("0200 0000 03000000 0500 78")))) << "no end marker";
    EXPECT_FALSE(loads(fileWithBlock(0, 21, le32(0xFFFFFFF0) + "short")));
}

TEST(ZipSfxOptionsTest, PlatformsAreToldFromTheProgramHeader)
{
    const std::pair<const char*, VXUINT32> kCases[] = {
        {"7f454c46 01020100 0000000000000000 0002 0002", 0x1000}, // SPARC
        {"7f454c46 01010106 0000000000000000 0200 0300", 0x0800}, // Solaris on x86
        {"7f454c46 01010100 0000000000000000 0200 0300", 0x0080}, // Linux on x86
        {"7f454c46 02010100 0000000000000000 0200 3e00", 0x7FF0}, // x86-64
        {"02140107", 0x0040},
        {"4d5a", 0x0008},
        {"2321", 0},
    };
    const auto options = vxCreateZipSfxOptions();
    for (const auto& [header, platform] : kCases)
        EXPECT_EQ(options->getPlatform(vxMake<StringStream>(fromHex(header) + std::string(40, '\0')), 0), platform);
    EXPECT_EQ(options->getPlatform(vxMake<StringStream>("MZ"), 0), 0u);
    EXPECT_EQ(options->getPlatform(nullptr, 0x4550), 1u);
}

} // namespace
