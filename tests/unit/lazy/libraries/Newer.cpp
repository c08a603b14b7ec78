/*
 * Gives vxNewer a body, though LazyLibraryTest expects its lookup to fail.
 */
#include "Sample.h"

int vxNewer()
{
    return 1;
}
