// The legacy-code-page conversion of texts crossing the C interface, on
// inputs a file can put there: text that is not valid UTF-8 and characters
// that take four bytes in GB18030.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <iconv.h>
#endif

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

// UTF-16 to UTF-8 takes blocks of eight units at once when they are all
// ASCII or all three-byte characters. Every other kind of unit, put at every
// place of a Chinese run and with the run cut into two calls at every place
// (a surrogate pair then arrives in halves), must read as one unit at a time
// would.
std::string utf8OneUnitAtATime(const std::vector<uint16_t> &units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            tabulix::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            tabulix::appendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
        }
    }
    return out;
}

TEST(Utf16ToUtf8, EveryKindOfUnitAtEveryPlaceOfABlock)
{
    const std::vector<std::vector<uint16_t>> inserts = {
        {'a'},            {0x7F},           {0x80},           {0xE9},           {0x7FF},
        {0x800},          {0xD7FF},         {0xE000},         {0xFFFF},         {0xD834, 0xDD1E},
        {0xD834},         {0xDD1E},         {0xDD1E, 0xD834}, {0xD834, 'x'},    {'1', '.', ' '},
    };
    std::vector<uint16_t> run;
    for (int i = 0; i < 24; ++i)
        run.push_back(uint16_t(0x4E2D + 37 * i)); // Chinese characters
    std::vector<uint16_t> ascii(24, 'q');
    for (const std::vector<uint16_t> *base : {&run, &ascii}) {
        for (const auto &ins : inserts) {
            for (size_t at = 0; at <= base->size(); ++at) {
                std::vector<uint16_t> units(base->begin(), base->begin() + at);
                units.insert(units.end(), ins.begin(), ins.end());
                units.insert(units.end(), base->begin() + at, base->end());
                std::vector<uint8_t> le;
                for (uint16_t u : units) {
                    le.push_back(uint8_t(u & 0xFF));
                    le.push_back(uint8_t(u >> 8));
                }
                const std::string expected = utf8OneUnitAtATime(units);
                std::string whole = "x";
                tabulix::appendUtf16le(whole, le.data(), units.size());
                ASSERT_EQ(whole, "x" + expected) << "unit " << ins[0] << " at " << at;
                for (size_t cut = 0; cut <= units.size(); ++cut) {
                    std::string halves;
                    uint32_t pending = 0;
                    tabulix::appendUtf16le(halves, le.data(), cut, &pending);
                    tabulix::appendUtf16le(halves, le.data() + 2 * cut, units.size() - cut, &pending);
                    if (pending)
                        tabulix::appendUtf8(halves, 0xFFFD);
                    ASSERT_EQ(halves, expected) << "unit " << ins[0] << " at " << at << ", cut at " << cut;
                }
            }
        }
    }
}

#ifndef _WIN32
// The converter reads Chinese text two characters per check once both are
// in its table. Against iconv's own UTF-8 to GB18030, with every other kind
// of character at every place of a run, before and after the table holds
// them.
std::string gbByIconv(const std::string &utf8)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    EXPECT_NE(cd, iconv_t(-1));
    std::string out(utf8.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    char *o = out.data();
    size_t il = utf8.size(), ol = out.size();
    EXPECT_NE(iconv(cd, &in, &il, &o, &ol), size_t(-1)) << utf8;
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

TEST(LegacyText, ChineseRunsReadAsIconvReadsThem)
{
    const char *inserts[] = {
        "a",             "12. ",          "\xC3\xA9",          // é: two bytes in, four out
        "\xE0\xA0\x80",  // U+0800: three bytes in, four out
        "\xE3\x80\x80",  // U+3000, ideographic space
        "\xEF\xBC\x9F",  // full-width question mark
        "\xEE\x80\x80",  // U+E000, private use
        "\xF0\x9D\x84\x9E", // U+1D11E: four bytes both ways
        "\xE4\xB8\xAD\xE6\x96\x87", // two more Chinese characters
    };
    const std::string run = "关于世界地理中的牛顿定律高速公路与活字印刷"; // 20 characters
    // Pass 0 meets characters the table does not hold yet. Then every
    // character of the plane is looked up, so that a character decoded wrong
    // finds another one's bytes instead of going the slow way.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            std::string all;
            for (uint32_t cp = 0x80; cp < 0x10000; ++cp)
                if (cp < 0xD800 || cp >= 0xE000)
                    tabulix::appendUtf8(all, cp);
            tabulix::capi::toLegacy(all);
        }
        for (const char *ins : inserts) {
            for (size_t at = 0; at <= run.size(); at += 3) {
                // The run's end whole or one or two characters short, so the
                // text ends at every place of a two-character check.
                for (size_t tail = 0; tail <= 6 && at + tail <= run.size(); tail += 3) {
                    std::string utf8 = run.substr(0, at) + ins + run.substr(at, run.size() - at - tail);
                    std::string out = "p";
                    tabulix::capi::appendLegacy(utf8, out);
                    ASSERT_EQ(out, "p" + gbByIconv(utf8)) << "pass " << pass << ", " << utf8;
                }
            }
        }
    }
}
#endif

} // namespace
