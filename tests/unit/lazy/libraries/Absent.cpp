/*
 * Gives vxAbsent a body, though LazyLibraryTest expects its library to be missing.
 */
#include "Sample.h"

int vxAbsent()
{
    return 1;
}
