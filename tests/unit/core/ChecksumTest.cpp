/*
 * Checks each checksum over "123456789", split between two objects: the first handles "1234", and
 * its value is stored and loaded into the second, which goes on with "56789". This works only if
 * the stored value carries the complete state.
 */
#include "support/Testing.h"

#include <Arcavel/VXHash.h>

namespace {

std::string valueOf(VXHash* hash)
{
    VXBuffer value;
    hash->getHashValue(value);
    return toHex(value.bytes());
}

} // namespace

TEST(Checksum, GivesTheCheckValuesAndContinuesFromAStoredOne)
{
    const std::tuple<VX_HASH_ALG, const char*, const char*> cases[] = {
        {VX_HASH_ALG_CRC32, "00000000", "cbf43926"},
        {VX_HASH_ALG_CRC16_LHA, "0000", "bb3d"},
        {VX_HASH_ALG_CRC24, "b704ce", "21cf02"},
        {VX_HASH_ALG_ADLER32, "00000001", "091e01de"},
    };
    for (const auto& [algorithm, initial, check] : cases) {
        const VXHashPtr first = vxCreateHash(nullptr, algorithm);
        EXPECT_EQ(first->getAlgorithmID(), algorithm);
        first->calculate("1234", 4);
        VXBuffer stored;
        first->getHashValue(stored);

        const VXHashPtr second = vxCreateHash(nullptr, algorithm);
        second->setHashValue(stored.data(), stored.size());
        // A value of the wrong length is refused and must leave the loaded state alone, or the
        // check value below would not come out.
        EXPECT_RAISES(VX_E_INVALID_PARAMETER, second->setHashValue("12345", stored.size() + 1));
        second->calculate(nullptr, 0);
        second->calculate("56789", 5);
        EXPECT_EQ(valueOf(second), check);

        // A reset leads back to the algorithm's own start, not to the loaded value.
        second->reset();
        EXPECT_EQ(valueOf(second), initial);
    }
}

TEST(Checksum, DigestsNeedASession)
{
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxCreateHash(nullptr, VX_HASH_ALG_SHA1));
}
