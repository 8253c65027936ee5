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
// still joins. Lone surrogates become U+FFFD.
inline void appendUtf16le(std::string& out, const uint8_t* p, size_t n, uint32_t* pendingHigh = nullptr) {
    uint32_t high = pendingHigh ? *pendingHigh : 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = static_cast<uint32_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (u >= 0xD800 && u < 0xDC00) {
            if (high) appendUtf8(out, 0xFFFD);
            high = u;
            continue;
        }
        if (u >= 0xDC00 && u < 0xE000) {
            if (high) {
                appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                high = 0;
            } else {
                appendUtf8(out, 0xFFFD);
            }
            continue;
        }
        if (high) { appendUtf8(out, 0xFFFD); high = 0; }
        appendUtf8(out, u);
    }
    if (pendingHigh) {
        *pendingHigh = high;
    } else if (high) {
        appendUtf8(out, 0xFFFD);
    }
}

// Compressed BIFF strings: one byte per character, the high byte being zero.
inline void appendLatin1(std::string& out, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

}  // namespace tabulix
