// UTF-16 / Latin-1 to UTF-8 conversion for strings stored in binary files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tabulix {

inline void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Appends n 16-bit little-endian code units; a pending high surrogate is
// carried in and out through *pendingHigh so a pair split across buffers
// still joins. Lone surrogates become U+FFFD. Writes through a pointer into
// a buffer sized for the worst case: this runs for every shared string.
inline void appendUtf16le(std::string& out, const uint8_t* p, size_t n, uint32_t* pendingHigh = nullptr) {
    size_t old = out.size();
    out.resize(old + 3 * n + 4);
    char* w = out.data() + old;
    auto put = [&w](uint32_t cp) {
        if (cp < 0x80) {
            *w++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *w++ = static_cast<char>(0xC0 | (cp >> 6));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *w++ = static_cast<char>(0xE0 | (cp >> 12));
            *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *w++ = static_cast<char>(0xF0 | (cp >> 18));
            *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    uint32_t high = pendingHigh ? *pendingHigh : 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = static_cast<uint32_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (u >= 0xD800 && u < 0xDC00) {
            if (high) put(0xFFFD);
            high = u;
            continue;
        }
        if (u >= 0xDC00 && u < 0xE000) {
            put(high ? 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00) : 0xFFFD);
            high = 0;
            continue;
        }
        if (high) {
            put(0xFFFD);
            high = 0;
        }
        put(u);
    }
    if (pendingHigh) {
        *pendingHigh = high;
    } else if (high) {
        put(0xFFFD);
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

// Compressed BIFF strings: one byte per character, the high byte being zero.
inline void appendLatin1(std::string& out, const uint8_t* p, size_t n) {
    size_t old = out.size();
    out.resize(old + 2 * n);
    char* w = out.data() + old;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (c < 0x80) {
            *w++ = static_cast<char>(c);
        } else {
            *w++ = static_cast<char>(0xC0 | (c >> 6));
            *w++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

}  // namespace tabulix
