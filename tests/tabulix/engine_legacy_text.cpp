// The legacy-code-page conversion of texts crossing the C interface, on
// inputs a file can put there: text that is not valid UTF-8 and characters
// that take four bytes in GB18030.
#include <gtest/gtest.h>

#include <string>

#include "capi/legacy_text.h"
#include "io/utf.h"
#include "model/workbook.h"

namespace
{

const std::string kReplacementGb = "\x84\x31\xA4\x37"; // U+FFFD in GB18030

TEST(LegacyText, EveryInputByteMayTakeFourBytes)
{
    struct Case {
        const char *what;
        std::string utf8, unit; // input made of `unit` repeated, and its GB18030 form
        std::string gbUnit;
    };
    const Case cases[] = {
        {"GBK bytes (not UTF-8)", {}, "\xC4\xFA", kReplacementGb + kReplacementGb},
        {"stray continuation bytes", {}, "\x80", kReplacementGb},
        {"U+0080 (two bytes in, four out)", {}, "\xC2\x80", "\x81\x30\x81\x30"},
        {"U+00A5 (two bytes in, four out)", {}, "\xC2\xA5", "\x81\x30\x84\x36"},
        {"CJK (three in, two out)", {}, "\xE4\xB8\xAD", "\xD6\xD0"},
    };
    for (const Case &c : cases) {
        // Long enough that writing past the buffer would reach far beyond it.
        std::string in, expected;
        for (int i = 0; i < 20000; ++i) {
            in += c.unit;
            expected += c.gbUnit;
        }
        std::string out = "prefix";
        tabulix::capi::appendLegacy(in, out);
        EXPECT_EQ(out.size(), 6 + expected.size()) << c.what;
        EXPECT_TRUE(out == "prefix" + expected) << c.what;
    }
}

TEST(LegacyText, BackFromGb18030KeepsEveryCharacter)
{
    const std::string utf8 = "中文 \xC2\x80\xC2\xA5 \xF0\x9F\x98\x80 end";
    EXPECT_EQ(tabulix::capi::fromLegacy(tabulix::capi::toLegacy(utf8).c_str()), utf8);
    // Bytes that are not GB18030 each become U+FFFD (three UTF-8 bytes).
    EXPECT_EQ(tabulix::capi::fromLegacy("\xFF\xFF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Check, FindsTheFirstByteOfABadSequence)
{
    struct Case {
        std::string text;
        size_t at;
    };
    const size_t ok = std::string::npos;
    const Case cases[] = {
        {"", ok},
        {"plain ascii", ok},
        {"中文\xF0\x9F\x98\x80", ok},
        {"ab\xC4\xFA", 2},             // GBK for 您
        {"a\xC0\xAF", 1},              // overlong '/'
        {"a\xE0\x80\xAF", 1},          // overlong three-byte form
        {"x\xED\xA0\x80", 1},          // a surrogate
        {"x\xF4\x90\x80\x80", 1},      // past U+10FFFF
        {"\xE4\xB8", 0},               // cut short
        {"\xE4\xB8\xAD\xFF", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tabulix::invalidUtf8At(c.text), c.at) << c.text;
}

// First reads and converted cell texts are written over room kept from the
// texts before them: a shorter text after a longer one ends where it ends.
TEST(LegacyText, ShorterTextsAfterLongerOnesEndWhereTheyEnd)
{
    struct Case {
        std::string utf8, gb;
    };
    const Case cases[] = {
        {std::string(300, 'a') + "\xE4\xB8\xAD", std::string(300, 'a') + "\xD6\xD0"},
        {"\xE5\x9B\xBD\xE4\xB8\xAD", "\xB9\xFA\xD6\xD0"},
        {"x\xE4\xB8\xAD", "x\xD6\xD0"},
        {"", ""},
    };
    tabulix::StringPool pool;
    for (const Case &c : cases)
        pool.add(c.utf8);
    tabulix::capi::LegacyTextCache cache;
    for (uint32_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::string(cache.get(pool, i)), cases[i].gb) << i; // each a first read
    for (const Case &c : cases) {
        std::string text = c.utf8;
        tabulix::capi::makeLegacy(text);
        EXPECT_EQ(text, c.gb);
    }
}

// The kept legacy texts answer for the pool they were made from: once that
// pool is cleared, copied or replaced, an index names another text.
TEST(LegacyTextCache, KeptTextsAnswerForTheirPoolOnly)
{
    using tabulix::StringPool;
    tabulix::capi::LegacyTextCache cache;
    StringPool pool;
    pool.add("\xE4\xB8\xAD"); // 中
    pool.add("abc");
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(std::string(cache.get(pool, 0)), "\xD6\xD0");
        EXPECT_EQ(std::string(cache.get(pool, 1)), "abc");
    }
    EXPECT_EQ(std::string(cache.get(pool, 2)), ""); // past the pool

    StringPool copy = pool;
    copy.add("x");
    EXPECT_EQ(std::string(cache.get(copy, 2)), "x");
    struct Case {
        const char *what;
        void (*change)(StringPool &);
        const char *first; // the pool's text 0 afterwards, and its GB18030 form
        const char *gbFirst;
    };
    const Case cases[] = {
        {"cleared and filled again", [](StringPool &p) { p.clear(); p.add("\xE5\x9B\xBD"); }, "国",
         "\xB9\xFA"},
        {"replaced by another pool", [](StringPool &p) { StringPool other; other.add("new"); p = other; },
         "new", "new"},
        {"moved into", [](StringPool &p) { StringPool other; other.add("moved"); p = std::move(other); },
         "moved", "moved"},
    };
    for (const Case &c : cases) {
        StringPool p;
        p.add("\xE4\xB8\xAD");
        for (int read = 0; read < 3; ++read) // kept from the second read on
            EXPECT_EQ(std::string(cache.get(p, 0)), "\xD6\xD0") << c.what;
        c.change(p);
        EXPECT_EQ(p.get(0), c.first) << c.what;
        EXPECT_EQ(std::string(cache.get(p, 0)), c.gbFirst) << c.what;
    }
}

} // namespace
