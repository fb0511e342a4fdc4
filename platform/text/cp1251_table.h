#pragma once
#include <array>

// The character of each byte of code page 1251, for readers that decode a
// byte at a time.
const std::array<char16_t, 256>& cp1251Characters();
