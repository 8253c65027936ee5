#include "capi/legacy_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "io/release.h"
#include "model/workbook.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace tabulix::capi
{
namespace
{

// Decodes one UTF-8 sequence at s[i]; invalid bytes give U+FFFD and advance by one.
uint32_t nextCodePoint(std::string_view s, size_t &i)
{
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    int len = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = b & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

// True when every byte is ASCII, which the legacy code page keeps as it is.
bool isAscii(std::string_view s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    size_t n = s.size(), i = 0;
    uint64_t any = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < n; ++i)
        any |= p[i];
    return (any & 0x8080808080808080ull) == 0;
}

#ifdef _WIN32

std::string convert(UINT from, UINT to, std::string_view in)
{
    if (in.empty())
        return {};
    int wn = MultiByteToWideChar(from, 0, in.data(), int(in.size()), nullptr, 0);
    std::wstring w(size_t(wn), L'\0');
    MultiByteToWideChar(from, 0, in.data(), int(in.size()), w.data(), wn);
    int n = WideCharToMultiByte(to, 0, w.data(), wn, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(to, 0, w.data(), wn, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

void appendLegacy(std::string_view utf8, std::string &out)
{
    out += convert(CP_UTF8, CP_ACP, utf8);
}
std::string fromLegacy(const char *text)
{
    return text ? convert(CP_ACP, CP_UTF8, text) : std::string();
}
std::string nativePath(const char *legacyPath)
{
    return legacyPath ? legacyPath : "";
}

#else

// iconv descriptors are opened once; per-call setup would dominate the cost
// of converting short cell texts.
struct Iconv {
    iconv_t cd;
    Iconv(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
    // Converts a whole input; false when the input holds anything that fails.
    bool run(const char *in, size_t n, char *out, size_t cap, size_t &written)
    {
        if (cd == iconv_t(-1))
            return false;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *ip = const_cast<char *>(in);
        char *op = out;
        size_t il = n, ol = cap;
        if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1))
            return false;
        written = cap - ol;
        return true;
    }
};

Iconv &toGb()
{
    static Iconv cd("GB18030", "UTF-32LE");
    return cd;
}
Iconv &fromGb()
{
    static Iconv cd("UTF-32LE", "GB18030");
    return cd;
}

// Lazily filled map from BMP code points to their GB18030 bytes (packed low
// byte first; GB18030 multi-byte sequences never contain a zero byte). Cell
// texts reuse a small set of characters, so each one costs iconv once.
uint32_t *gbTable()
{
    static std::unique_ptr<uint32_t[]> table(new uint32_t[0x10000]());
    return table.get();
}

// Looks cp up with iconv and keeps the answer in the table.
uint32_t gbLookUp(uint32_t cp)
{
    uint32_t packed;
    char out[8];
    size_t n = 0;
    uint32_t in = cp;
    packed = '?';
    if (toGb().run(reinterpret_cast<const char *>(&in), 4, out, sizeof out, n) && n >= 1 &&
        n <= 4) {
        packed = 0;
        for (size_t k = 0; k < n; ++k)
            packed |= uint32_t(static_cast<unsigned char>(out[k])) << (8 * k);
    }
    if (cp < 0x10000)
        gbTable()[cp] = packed;
    return packed;
}

uint32_t gbBytes(uint32_t cp)
{
    uint32_t packed = cp < 0x10000 ? gbTable()[cp] : 0;
    return packed ? packed : gbLookUp(cp);
}

// GB18030 two-byte sequences decoded through a lazily filled table as well;
// 0 means not looked up yet, 0xFFFFFFFF invalid.
uint32_t gbTwoByte(unsigned char lead, unsigned char trail)
{
    static std::unique_ptr<uint32_t[]> table(new uint32_t[126 * 191]());
    uint32_t &slot = table[size_t(lead - 0x81) * 191 + (trail - 0x40)];
    if (slot)
        return slot;
    char in[2] = {char(lead), char(trail)};
    uint32_t cp = 0;
    size_t n = 0;
    slot = fromGb().run(in, 2, reinterpret_cast<char *>(&cp), 4, n) && n == 4 ? cp : 0xFFFFFFFFu;
    return slot;
}

// GB18030 byte count of a packed sequence: no sequence holds a zero byte, so
// the highest byte in use gives it (one, two or four), with no branch.
inline size_t gbLength(uint32_t packed)
{
    return 1 + size_t(packed > 0xFF) + 2 * size_t(packed > 0xFFFF);
}

// Stores a packed sequence's four bytes at once and moves past its length.
inline char *putPacked(char *o, uint32_t packed)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(o, &packed, 4);
    } else {
        o[0] = char(packed & 0xFF);
        o[1] = char((packed >> 8) & 0xFF);
        o[2] = char((packed >> 16) & 0xFF);
        o[3] = char(packed >> 24);
    }
    return o + gbLength(packed);
}

// Writes the GB18030 form of utf8 at o and returns its end. Needs room for
// four bytes per input byte: a byte that is not valid UTF-8 becomes U+FFFD,
// which GB18030 writes in four bytes, and so do some two- and three-byte
// sequences (U+0080, for one). Every step stores four bytes at once and
// moves on by the length, which stays inside that room.
char *putLegacy(std::string_view utf8, char *o)
{
    const auto *s = reinterpret_cast<const unsigned char *>(utf8.data());
    size_t n = utf8.size(), i = 0;
    const uint32_t *table = gbTable();
    while (i < n) {
        // Chinese text: four three-byte sequences checked with two loads and
        // compares, then a lookup each; four characters that all take two
        // bytes (as the common ones do) are stored at once. A character not
        // looked up yet goes through the loop below, which fills the table.
        if constexpr (std::endian::native == std::endian::little) {
            constexpr uint64_t kMask = 0xC0C0F0C0C0F0ull, kTwoThreeByte = 0x8080E08080E0ull;
            auto cpAt = [](uint64_t w, int shift) {
                w >>= shift;
                return uint32_t(((w & 0x0F) << 12) | (((w >> 8) & 0x3F) << 6) | ((w >> 16) & 0x3F));
            };
            while (i + 14 <= n) {
                uint64_t w0, w1;
                std::memcpy(&w0, s + i, 8);
                std::memcpy(&w1, s + i + 6, 8);
                if ((w0 & kMask) != kTwoThreeByte || (w1 & kMask) != kTwoThreeByte)
                    break;
                uint32_t p0 = table[cpAt(w0, 0)], p1 = table[cpAt(w0, 24)];
                uint32_t p2 = table[cpAt(w1, 0)], p3 = table[cpAt(w1, 24)];
                if ((p0 | p1 | p2 | p3) <= 0xFFFF && p0 > 0xFF && p1 > 0xFF && p2 > 0xFF && p3 > 0xFF) {
                    uint64_t eight = uint64_t(p0) | uint64_t(p1) << 16 | uint64_t(p2) << 32 | uint64_t(p3) << 48;
                    std::memcpy(o, &eight, 8);
                    o += 8;
                } else {
                    if (!p0 || !p1 || !p2 || !p3)
                        break;
                    o = putPacked(putPacked(putPacked(putPacked(o, p0), p1), p2), p3);
                }
                i += 12;
            }
        }
        while (i + 3 <= n && (s[i] & 0xF0) == 0xE0 && (s[i + 1] & 0xC0) == 0x80 &&
               (s[i + 2] & 0xC0) == 0x80) {
            uint32_t cp = ((s[i] & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            uint32_t packed = table[cp];
            if (!packed)
                packed = gbLookUp(cp);
            o = putPacked(o, packed);
            i += 3;
        }
        if (i >= n)
            break;
        // Formulas, numbers and Latin text: eight ASCII bytes at a time.
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                std::memcpy(o, s + i, 8);
                o += 8;
                i += 8;
                continue;
            }
        }
        unsigned char b = s[i];
        if (b < 0x80) {
            *o++ = char(b);
            ++i;
            continue;
        }
        uint32_t cp;
        if (b >= 0xE0 && b < 0xF0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80) {
            cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            i += 3;
        } else {
            cp = nextCodePoint(utf8, i);
        }
        uint32_t packed = gbBytes(cp);
        o = putPacked(o, packed);
    }
    return o;
}


} // namespace

void appendLegacy(std::string_view utf8, std::string &out)
{
    // Numbers, dates and most formulas: copied, with no room to clear first.
    if (isAscii(utf8)) {
        out.append(utf8);
        return;
    }
    size_t start = out.size();
    out.resize(start + utf8.size() * 4);
    char *end = putLegacy(utf8, out.data() + start);
    out.resize(size_t(end - out.data()));
}

// Writes the UTF-8 form of cp at o; returns the end.
char *putUtf8(uint32_t cp, char *o)
{
    if (cp < 0x80) {
        *o++ = char(cp);
    } else if (cp < 0x800) {
        *o++ = char(0xC0 | (cp >> 6));
        *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = char(0xE0 | (cp >> 12));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    } else {
        *o++ = char(0xF0 | (cp >> 18));
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    }
    return o;
}

std::string fromLegacy(const char *text)
{
    std::string out;
    if (!text)
        return out;
    size_t n = std::strlen(text);
    // No input byte costs more than three UTF-8 bytes: a byte that is not
    // valid becomes the three bytes of U+FFFD, a two-byte sequence at most
    // three, a four-byte one at most four.
    out.resize(n * 3);
    char *o = out.data();
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            *o++ = char(b);
            ++i;
        } else if (b >= 0x81 && b <= 0xFE && i + 1 < n && s[i + 1] >= 0x40 && s[i + 1] <= 0xFE &&
                   s[i + 1] != 0x7F) {
            uint32_t cp = gbTwoByte(b, s[i + 1]);
            o = putUtf8(cp == 0xFFFFFFFFu ? 0xFFFD : cp, o);
            i += 2;
        } else if (b >= 0x81 && b <= 0xFE && i + 3 < n && s[i + 1] >= 0x30 && s[i + 1] <= 0x39) {
            uint32_t cp = 0;
            size_t w = 0;
            bool ok = fromGb().run(text + i, 4, reinterpret_cast<char *>(&cp), 4, w) && w == 4;
            o = putUtf8(ok ? cp : 0xFFFD, o);
            i += 4;
        } else {
            o = putUtf8(0xFFFD, o);
            ++i;
        }
    }
    out.resize(size_t(o - out.data()));
    return out;
}

std::string nativePath(const char *legacyPath)
{
    return fromLegacy(legacyPath);
}

#endif

void makeLegacy(std::string &text)
{
    if (isAscii(text))
        return;
#ifdef _WIN32
    std::string utf8;
    utf8.swap(text);
    text.reserve(utf8.size());
    appendLegacy(utf8, text);
#else
    // Converted into room that is kept from call to call and copied back, so
    // the text keeps its own room too: no allocation and no clearing of four
    // bytes a byte for every formula or date that is not ASCII.
    static std::string room;
    if (room.size() < text.size() * 4)
        room.resize(text.size() * 4);
    char *end = putLegacy(text, room.data());
    text.assign(room.data(), size_t(end - room.data()));
#endif
}

std::string toLegacy(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    appendLegacy(utf8, out);
    return out;
}

namespace
{
// Converted texts are packed into blocks (a long text gets one of its own),
// so a text never moves once converted and a bank's texts cost a few dozen
// allocations.
constexpr size_t kBlockBytes = size_t(2) << 20;
constexpr size_t kFirstBlockBytes = size_t(64) << 10;
} // namespace

void LegacyTextCache::FreeBlock::operator()(char *p) const
{
    std::free(p);
}

char *LegacyTextCache::room(size_t bytes)
{
    if (left_ < bytes) {
        // Blocks grow with what is kept, from a small first one for a small
        // workbook to whole, aligned 2 MiB blocks that the system may back
        // with large pages: a bank's texts then fault in a few times instead
        // of once per 4 KiB, and a small workbook never clears 2 MiB.
        size_t size = std::max({kFirstBlockBytes, bytes, kept_});
        if (size >= kBlockBytes)
            size = (size + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
        void *p = nullptr;
#ifdef _WIN32
        p = std::malloc(size);
#else
        if (size < kBlockBytes) {
            p = std::malloc(size);
        } else if (posix_memalign(&p, kBlockBytes, size) != 0) {
            p = nullptr;
        }
        if (p && size >= kBlockBytes)
            tabulix::adviseLargePages(p, size);
#endif
        kept_ += size;
        if (!p)
            throw std::bad_alloc();
        blocks_.push_back({std::unique_ptr<char, FreeBlock>(static_cast<char *>(p)), size});
        free_ = blocks_.back().data.get();
        left_ = size;
    }
    return free_;
}

const char LegacyTextCache::kReadOnce[1] = {};

const char *LegacyTextCache::get(const StringPool &pool, uint32_t index)
{
    if (stamp_ != pool.stamp()) {
        reset();
        stamp_ = pool.stamp();
    }
    if (index >= pool.size())
        return "";
    if (texts_.size() < pool.size())
        texts_.resize(pool.size());
    const char *&text = texts_[index];
    if (!text) {
        // Read once so far: converted where it is handed out, not kept. A
        // question's own text is read once, its answer options over and over.
        text = kReadOnce;
        std::string_view utf8 = pool.get(index);
#ifdef _WIN32
        once_.clear();
        appendLegacy(utf8, once_);
        last_ = once_.c_str();
#else
        // Written straight into room kept for first reads: it only grows, so
        // nothing is cleared before the text is written over it.
        if (once_.size() < utf8.size() * 4 + 1)
            once_.resize(utf8.size() * 4 + 1);
        *putLegacy(utf8, once_.data()) = '\0';
        last_ = once_.data();
#endif
        return last_;
    }
    if (text == kReadOnce) {
        std::string_view utf8 = pool.get(index);
#ifdef _WIN32
        std::string legacy = toLegacy(utf8);
        char *o = room(legacy.size() + 1);
        std::memcpy(o, legacy.data(), legacy.size());
        char *end = o + legacy.size();
#else
        char *o = room(utf8.size() * 4 + 1);
        char *end = putLegacy(utf8, o);
#endif
        *end++ = '\0';
        left_ -= size_t(end - o);
        free_ = end;
        text = o;
    }
    last_ = text;
    return text;
}

void LegacyTextCache::release()
{
    // The text handed out last may still be in the caller's hands.
    std::vector<Block> kept;
    auto at = reinterpret_cast<uintptr_t>(last_);
    for (Block &b : blocks_) {
        auto begin = reinterpret_cast<uintptr_t>(b.data.get());
        if (last_ && at >= begin && at < begin + b.size)
            kept.push_back(std::move(b));
    }
    blocks_ = std::move(kept);
    kept_ = 0;
    // The index keeps its room for the next workbook: clearing it costs less
    // than fresh pages.
    texts_.clear();
    free_ = nullptr;
    left_ = 0;
    stamp_ = 0;
}

void LegacyTextCache::reset()
{
    blocks_.clear();
    kept_ = 0;
    texts_.clear();
    free_ = nullptr;
    left_ = 0;
    last_ = nullptr;
}

} // namespace tabulix::capi
