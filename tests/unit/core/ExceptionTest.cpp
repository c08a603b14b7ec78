/*
 * Checks how error messages are put together, what an exception says about its origin, and which
 * status a failed library load or symbol lookup raises.
 */
#include "core/SharedLibrary.h"
#include "support/Testing.h"

TEST(Exception, MessagePlacesItsDetails)
{
    // A detail without a placeholder is appended on its own line, unless the text so far ends in a
    // space or already in a line break. Null details are skipped.
    const struct {
        VXCSTR format, first, second, expected;
    } cases[] = {
        {L"Failed", L"a", L"b", L"Failed\na\nb"},
        {L"Failed", nullptr, L"b", L"Failed\nb"},
        {L"Failed: ", L"a\n", L"b", L"Failed: a\nb"},
        {L"%2 of %1", L"a", L"b", L"b of a"},
        {L"%1", nullptr, nullptr, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vxFormatMessage(c.format, c.first, c.second), c.expected);
    EXPECT_STREQ(vxGetErrorMessage(205), L"Unknown");
}

TEST(Exception, NamesTheConditionAndTheRaisingFunction)
{
    try {
        const int size = 0;
        VX_RAISE_IF(size == 0, VX_E_INVALID_PARAMETER);
        FAIL();
    } catch (const VXException& exception) {
        EXPECT_TRUE(exception.what().startsWith(L"Invalid parameter\nsize == 0\n"));
        EXPECT_TRUE(exception.what().endsWith(L"TestBody()"));
        // The status is asked for inside the handler, while the exception is still being handled.
        EXPECT_EQ(vxCurrentExceptionStatus(), VX_E_INVALID_PARAMETER);
    }
}

TEST(SharedLibrary, RaisesTheCallersStatusForWhatIsMissing)
{
    EXPECT_RAISES(VX_E_7Z_ERROR, SharedLibrary("/no/such/library.so", VX_E_7Z_ERROR));

    const SharedLibrary library("libm.so.6", VX_E_7Z_ERROR);
    EXPECT_EQ(library.function<double(double)>("floor")(2.5), 2.0);
    // The function is never called here, so it is the lookup that must raise.
    EXPECT_RAISES(VX_E_7Z_ERROR, library.function<void()>("noSuchFunction"));
}
