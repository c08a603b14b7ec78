#pragma once

#include <Arcavel/VXTypes.h>

#include <initializer_list>

/// `word` with the bits of `mask` set or cleared.
template <class Word>
constexpr Word withBits(Word word, VXUINT32 mask, bool on)
{
    return static_cast<Word>(on ? word | mask : word & ~static_cast<Word>(mask));
}

/// A bit of one word, and the bit of another word that follows it.
struct BitMapping {
    VXUINT32 from;
    VXUINT32 to;
};

/// `word` with each `to` bit set exactly when `flags` has the `from` bit.
template <class Word>
Word mapBits(Word word, VXUINT32 flags, std::initializer_list<BitMapping> mappings)
{
    for (const BitMapping& mapping : mappings)
        word = withBits(word, mapping.to, (flags & mapping.from) != 0);
    return word;
}

/// Some bits of a flag word that outlives this object.
class FlagBits {
public:
    FlagBits(VXUINT32& word, VXUINT32 mask) : m_word(&word), m_mask(mask) {}

    bool isSet() const { return (*m_word & m_mask) != 0; }
    void set(bool on) const { *m_word = withBits(*m_word, m_mask, on); }

private:
    VXUINT32* m_word;
    VXUINT32 m_mask;
};
