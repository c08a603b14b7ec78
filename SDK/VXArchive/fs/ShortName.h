#pragma once

#include <cstddef>
#include <string_view>

/// The shape of an 8.3 name.
inline constexpr size_t kShortBaseLength = 8;
inline constexpr size_t kShortExtensionLength = 3;
/// What ends the base of the first DOS name that stands for a longer one.
inline constexpr std::wstring_view kFirstDosTail = L"~1";
