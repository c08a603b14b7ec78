/*
 * Computes sums that depend on the place of each argument, and counts calls, so that a caller can
 * tell whether its call arrived intact.
 */
#include "Sample.h"

#include <atomic>
#include <cstdarg>

long vxSampleIntegers(long a, long b, long c, long d, long e, long f, long g, long h)
{
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

double vxSampleFloats(int scale, double a, double b, double c, double d, double e, double f, double g, double h)
{
    return scale * (a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h);
}

double vxSampleVariadic(int count, ...)
{
    va_list arguments;
    va_start(arguments, count);
    double sum = 0;
    for (int weight = 1; weight <= count; ++weight)
        sum += weight * va_arg(arguments, double);
    va_end(arguments);
    return sum;
}

int vxSampleCall()
{
    // Atomic, because racing threads must each get a number of their own.
    static std::atomic<int> calls;
    return ++calls;
}
