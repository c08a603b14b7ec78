#pragma once

// The functions of the sample libraries. The weights tell the arguments apart, so that one that arrives in the wrong
// register changes the result.
extern "C" {
long vxSampleIntegers(long a, long b, long c, long d, long e, long f, long g, long h);
double vxSampleFloats(int scale, double a, double b, double c, double d, double e, double f, double g, double h);
double vxSampleVariadic(int count, ...);
/// Counts its own calls.
int vxSampleCall();

int vxAbsent();
int vxNewer();
}
