#pragma once

#include <string>
#include <string_view>

/// Turns bytes into lines of text. It appends only whole lines to `text`, and keeps the unfinished one itself.
class TextEncoder {
public:
    virtual ~TextEncoder() = default;

    virtual void encode(std::string_view bytes, std::string& text) = 0;
    /// Appends the last line, and whatever line the encoding ends with.
    virtual void finish(std::string& text) = 0;
};
