/*
 * Closes the descriptor it owns when it is destroyed or assigned another; any negative value
 * counts as none, so a failed open can be wrapped directly and tested.
 */
#pragma once

#include <utility>

#include <unistd.h>

/// Owns a file descriptor, or none.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_descriptor(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            if (*this)
                ::close(m_descriptor);
            // The old descriptor is closed first, and emptying `other` leaves one owner, so
            // nothing is closed twice.
            m_descriptor = other.release();
        }
        return *this;
    }
    ~Descriptor()
    {
        if (*this)
            ::close(m_descriptor);
    }

    explicit operator bool() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }
    // The caller must close what it gets; this object then holds -1.
    int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};
