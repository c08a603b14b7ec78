#pragma once

#include <Arcavel/VXTypes.h>

/// A cipher in one mode and direction, keyed for one message. It neither buffers nor pads.
class Cipher {
public:
    virtual ~Cipher() = default;

    /// Transforms whole blocks into as many bytes at `out`, which may be where `in` starts.
    virtual void process(VXBytes in, LPBYTE out) = 0;
};
