// UTF-16 / Latin-1 to UTF-8 conversion for strings stored in binary files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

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
    size_t i = 0;
    for (;;) {
#if defined(__SSE2__) && defined(__x86_64__)
        // Eight units at a time while they are all ASCII or all outside the
        // two-byte and surrogate ranges (a Chinese text's bulk): no branch
        // per unit. A block that is neither goes through the loop below.
        while (!high && i + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
            const __m128i zero = _mm_setzero_si128();
            const __m128i nonAscii = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(nonAscii, zero)) == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(v, v));
                w += 8;
                i += 8;
                continue;
            }
            const __m128i top = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
            const __m128i other = _mm_or_si128(_mm_cmpeq_epi16(top, zero),
                                               _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800))));
            if (_mm_movemask_epi8(other) != 0) break;
            // Three bytes each: the three bytes of every unit made side by
            // side, spread to one unit per 32 bits, and two units' six bytes
            // stored eight at a time (the room has the slack).
            const __m128i low6 = _mm_set1_epi16(0x3F);
            const __m128i cont = _mm_set1_epi16(0x80);
            const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 12), _mm_set1_epi16(0xE0));
            const __m128i mid = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 6), low6), cont);
            const __m128i last = _mm_or_si128(_mm_and_si128(v, low6), cont);
            const __m128i leadMid = _mm_or_si128(lead, _mm_slli_epi16(mid, 8));
            const __m128i q[2] = {_mm_unpacklo_epi16(leadMid, last), _mm_unpackhi_epi16(leadMid, last)};
            for (const __m128i& four : q) {
                const uint64_t pairs[2] = {static_cast<uint64_t>(_mm_cvtsi128_si64(four)),
                                           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(four, four)))};
                for (uint64_t two : pairs) {
                    const uint64_t six = (two & 0xFFFFFF) | ((two >> 32) << 24);
                    std::memcpy(w, &six, 8);
                    w += 6;
                }
            }
            i += 8;
        }
        const size_t stop = std::min(n, i + 8);
#else
        const size_t stop = n;
#endif
        if (i >= n) break;
        for (; i < stop; ++i) {
            uint32_t u = static_cast<uint32_t>(p[2 * i] | (p[2 * i + 1] << 8));
            // Chinese text and ASCII, with no surrogate pending: most of every table.
            if (!high) {
                if (u < 0x80) {
                    *w++ = static_cast<char>(u);
                    continue;
                }
                if (u >= 0x800 && (u < 0xD800 || u >= 0xE000)) {
                    w[0] = static_cast<char>(0xE0 | (u >> 12));
                    w[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    w[2] = static_cast<char>(0x80 | (u & 0x3F));
                    w += 3;
                    continue;
                }
            }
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
    }
    if (pendingHigh) {
        *pendingHigh = high;
    } else if (high) {
        put(0xFFFD);
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

// Offset of the first byte that does not belong to a well-formed UTF-8
// sequence (overlong forms, surrogates and code points past U+10FFFF
// included), or npos when the whole text is well-formed.
inline size_t invalidUtf8At(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            // Markup is mostly ASCII: skip it eight bytes at a time.
            ++i;
            while (i + 8 <= n) {
                uint64_t w;
                std::memcpy(&w, p + i, 8);
                if (w & 0x8080808080808080ull) break;
                i += 8;
            }
            continue;
        }
        // Most Chinese text is three-byte sequences without the lead bytes
        // that narrow the second byte's range.
        if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
            (p[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        size_t len = 0;
        uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return i;
        }
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) return i;
        for (size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return i;
        i += len;
    }
    return std::string_view::npos;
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
