// Worksheet parts and the shared string table into sheets, cells, formulas,
// sizes and merged blocks.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/calendar.h"
#include "xlsx/parts.h"
#include "xlsx/xml.h"

namespace tabulix::xlsx
{

namespace
{

[[gnu::noinline]] bool longToUint(std::string_view s, uint64_t &v)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

inline bool toUint(std::string_view s, uint64_t &v)
{
    // Indices and rows are short: up to 19 digits cannot overflow.
    if (!s.empty() && s.size() <= 19) {
        uint64_t r = 0;
        for (char c : s) {
            unsigned d = unsigned(c) - '0';
            if (d > 9)
                return false;
            r = r * 10 + d;
        }
        v = r;
        return true;
    }
    return longToUint(s, v);
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Parses without regard to the locale and needs the whole trimmed text to be a number. from_chars
// also takes "inf" and "nan", which the isfinite test turns away.
bool toDouble(std::string_view s, double &v)
{
    s = trim(s);
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// Maps the error text to its BIFF code. The match is exact and cannot fail, since unknown texts
// end up as #N/A.
uint8_t errorCode(std::string_view t)
{
    if (t == "#NULL!")
        return 0x00;
    if (t == "#DIV/0!")
        return 0x07;
    if (t == "#VALUE!")
        return 0x0F;
    if (t == "#REF!")
        return 0x17;
    if (t == "#NAME?")
        return 0x1D;
    if (t == "#NUM!")
        return 0x24;
    return 0x2A; // #N/A and anything newer
}

// Column letters have no zero digit, so one is subtracted before each division. For col 27 the
// counter starts at 28: 27 % 26 gives B, 27 / 26 leaves 1, which gives A, so the name is "AB".
std::string columnName(uint32_t col)
{
    std::string s;
    ++col;
    while (col) {
        s.insert(s.begin(), char('A' + (col - 1) % 26));
        col = (col - 1) / 26;
    }
    return s;
}

// Text of a <si> or <is>: its <t>, or its runs' <t> joined; phonetic runs
// are not part of it. Called after the Start of the container.
bool richText(XmlReader &x, std::string &out, std::string &scratch)
{
    out.clear();
    size_t depth = x.depth();
    for (;;) {
        XmlReader::Event e = x.next();
        if (e == XmlReader::Error || e == XmlReader::Done)
            return false;
        // A Start counts its own element in the depth and an End no longer does, so a smaller
        // depth here means the container itself has closed.
        if (e == XmlReader::End && x.depth() < depth)
            return true;
        if (e != XmlReader::Start)
            continue;
        if (x.name() == "t") {
            if (!x.readText(scratch))
                return false;
            out += scratch;
        } else if (x.name() == "rPh" || x.name() == "rPr" || x.name() == "phoneticPr") {
            // Phonetic runs hold <t> elements of their own, which would be joined to the text if
            // the loop walked into them. Ordinary runs need no case: the loop simply descends into
            // them.
            if (!x.skipElement())
                return false;
        }
    }
}

// ---- the quick path ------------------------------------------------------
// Nearly every cell and shared string is written in one plain form:
// <c r="A1" s="1" t="s"><v>12</v></c> and <si><t>text</t></si>. These are read
// here straight from the bytes; anything else (a prefix, whitespace between
// tags, an entity, CDATA, a formula, runs, a tag cut off at the end of what is
// there) makes the quick path give up before it changes anything, and the
// general reader reads that element as always.

// s holds lit at p.
bool holds(std::string_view s, size_t p, std::string_view lit)
{
    return p <= s.size() && s.size() - p >= lit.size() && s.compare(p, lit.size(), lit) == 0;
}

// One start tag named exactly `name` at s[at]: its attributes (the same
// syntax the general reader takes, values without '&' or '<') and where it ends.
struct QuickTag {
    size_t end = 0; // past its '>'
    bool empty = false;
    unsigned count = 0;
    // Local name, raw value, ...: plain pieces, so a tag costs no clearing.
    struct Piece {
        const char *p;
        size_t n;
        std::string_view view() const { return {p, n}; }
    };
    static constexpr unsigned kMax = 16;
    Piece attrs[kMax];

    void add(std::string_view v) { attrs[count++] = {v.data(), v.size()}; }
    // The first attribute of this local name, as the general reader answers.
    bool get(std::string_view local, std::string_view &out) const
    {
        for (unsigned i = 0; i < count; i += 2)
            if (attrs[i].view() == local) {
                out = attrs[i + 1].view();
                return true;
            }
        return false;
    }
};

bool quickTag(std::string_view s, size_t at, std::string_view name, QuickTag &t)
{
    size_t n = s.size();
    if (at + 1 + name.size() >= n || s[at] != '<' || s.compare(at + 1, name.size(), name) != 0 ||
        !endsXmlName(s[at + 1 + name.size()]))
        return false;
    size_t p = at + 1 + name.size();
    t.count = 0;
    for (;;) {
        while (p < n && isXmlSpace(s[p]))
            ++p;
        if (p >= n)
            return false;
        char c = s[p];
        if (c == '>' || c == '/') {
            t.empty = c == '/';
            if (t.empty && (p + 1 >= n || s[p + 1] != '>'))
                return false;
            t.end = p + (t.empty ? 2 : 1);
            return true;
        }
        size_t an = p;
        while (p < n && !endsXmlName(s[p]))
            ++p;
        std::string_view aname = s.substr(an, p - an);
        while (p < n && isXmlSpace(s[p]))
            ++p;
        if (aname.empty() || p >= n || s[p] != '=')
            return false;
        ++p;
        while (p < n && isXmlSpace(s[p]))
            ++p;
        if (p >= n || (s[p] != '"' && s[p] != '\''))
            return false;
        char q = s[p++];
        size_t close = p;
        while (close < n && s[close] != q && s[close] != '<' && s[close] != '&')
            ++close;
        if (close >= n || s[close] != q || t.count == QuickTag::kMax)
            return false;
        if (size_t colon = aname.find(':'); colon != std::string_view::npos)
            aname.remove_prefix(colon + 1);
        t.add(aname);
        t.add(s.substr(p, close - p));
        p = close + 1;
    }
}

// The text of <name ...>text</name> or <name .../> at s[at], text without
// markup or entities; `end` gets the place after it.
bool quickTextElement(std::string_view s, size_t at, std::string_view name,
                      std::string_view &text, size_t &end)
{
    QuickTag t;
    if (!quickTag(s, at, name, t))
        return false;
    if (t.empty) {
        text = {};
        end = t.end;
        return true;
    }
    // One pass finds the end and any entity; texts are short.
    size_t lt = t.end, n = s.size();
    while (lt < n && s[lt] != '<' && s[lt] != '&')
        ++lt;
    if (lt + 3 + name.size() > n || s[lt] != '<' || s[lt + 1] != '/' ||
        s.compare(lt + 2, name.size(), name) != 0 || s[lt + 2 + name.size()] != '>')
        return false;
    text = s.substr(t.end, lt - t.end);
    end = lt + 3 + name.size();
    return true;
}

// Where the first '<' or '&' from `from` on lies in s, or s.size().
size_t markupAt(std::string_view s, size_t from)
{
    const size_t n = s.size();
#if defined(__SSE2__)
    // Texts are mostly Chinese, long enough to look sixteen bytes at a time.
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
    while (n - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s.data() + from));
        const unsigned hit = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp))));
        if (hit)
            return from + size_t(__builtin_ctz(hit));
        from += 16;
    }
#endif
    while (from < n && s[from] != '<' && s[from] != '&')
        ++from;
    return from;
}

// <si><t>text</t></si> at the start of s: its text and length.
bool quickSharedString(std::string_view s, std::string_view &text, size_t &len)
{
    // The plain form straight; <t/>, attributes, runs and the rest through quickTextElement.
    if (s.size() > 7 && s.compare(0, 7, "<si><t>") == 0) {
        size_t lt = markupAt(s, 7);
        if (s.size() - lt >= 9 && s.compare(lt, 9, "</t></si>") == 0) {
            text = s.substr(7, lt - 7);
            len = lt + 9;
            return true;
        }
    }
    size_t p = 0;
    if (!s.starts_with("<si>") || !quickTextElement(s, 4, "t", text, p) ||
        s.compare(p, 5, "</si>") != 0)
        return false;
    len = p + 5;
    return true;
}

// A cell as its XML gave it, from either path.
struct CellXml {
    std::string_view r, s, type = "n";
    bool hasV = false, hasF = false, hasIs = false;
    std::string_view v, fType, ftext, istext;
    uint64_t si = UINT64_MAX;
    size_t startEnd = 0, end = 0; // offsets past its start tag and past the cell
};

// The form nearly every writer gives a cell, <c r="A1" s="1" t="s"><v>12</v></c>
// or <c .../>: one space before each attribute, names of letters only, double
// quotes. Read in one pass without QuickTag; anything else says no, and
// quickCell reads it, so what this takes it reads as quickCell would.
bool plainCell(std::string_view s, CellXml &c, size_t &len)
{
    // (An empty view may have no data at all: nothing is computed from it.)
    if (s.size() < 4 || s[0] != '<' || s[1] != 'c' || (s[2] != ' ' && s[2] != '>'))
        return false;
    const char *b = s.data(), *e = b + s.size(), *p = b + 2;
    std::string_view r, st, type = "n";
    bool gotR = false, gotS = false, gotT = false, empty = false;
    // QuickTag holds at most this many attributes: past it, the tag is the general reader's.
    unsigned attrs = 0;
    for (;;) {
        if (p >= e)
            return false;
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 >= e || p[1] != '>')
                return false;
            p += 2;
            empty = true;
            break;
        }
        if (*p != ' ' || ++attrs > QuickTag::kMax / 2)
            return false;
        const char *name = ++p;
        while (p < e && uint8_t((*p | 0x20) - 'a') < 26)
            ++p;
        if (p == name || e - p < 2 || p[0] != '=' || p[1] != '"')
            return false;
        size_t nameLen = size_t(p - name);
        const char *value = p += 2;
        while (p < e && *p != '"' && *p != '<' && *p != '&')
            ++p;
        if (p >= e || *p != '"')
            return false;
        std::string_view v(value, size_t(p - value));
        ++p;
        if (nameLen == 1) {
            // The first of each name counts, as QuickTag::get answers.
            if (*name == 'r' && !gotR)
                r = v, gotR = true;
            else if (*name == 's' && !gotS)
                st = v, gotS = true;
            else if (*name == 't' && !gotT)
                type = v, gotT = true;
        }
    }
    size_t startEnd = size_t(p - b);
    bool hasV = false;
    std::string_view text;
    if (!empty) {
        if (e - p >= 3 && p[0] == '<' && p[1] == 'v' && p[2] == '>') {
            const char *t = p += 3;
            while (p < e && *p != '<' && *p != '&')
                ++p;
            if (e - p < 4 || p[0] != '<' || p[1] != '/' || p[2] != 'v' || p[3] != '>')
                return false;
            text = std::string_view(t, size_t(p - t));
            hasV = true;
            p += 4;
        }
        if (e - p < 4 || p[0] != '<' || p[1] != '/' || p[2] != 'c' || p[3] != '>')
            return false;
        p += 4;
    }
    c.r = r;
    c.s = st;
    c.type = type;
    c.v = text;
    c.hasV = hasV;
    c.startEnd = startEnd;
    len = size_t(p - b);
    return true;
}

// <c ...>, an optional <v>, </c> at the start of s (or <c .../>), into a c
// whose formula and inline-string fields are unset.
bool quickCell(std::string_view s, CellXml &c, size_t &len)
{
    if (plainCell(s, c, len))
        return true;
    QuickTag t;
    if (!quickTag(s, 0, "c", t))
        return false;
    // Only what a plain cell has is set: the rest keeps its defaults.
    c.r = c.s = c.v = {};
    c.type = "n";
    c.hasV = false;
    t.get("r", c.r);
    t.get("s", c.s);
    t.get("t", c.type);
    size_t p = t.end;
    c.startEnd = p;
    if (!t.empty) {
        if (s.compare(p, 2, "<v") == 0) {
            if (!quickTextElement(s, p, "v", c.v, p))
                return false;
            c.hasV = true;
        }
        if (s.compare(p, 4, "</c>") != 0)
            return false;
        p += 4;
    }
    len = p;
    return true;
}

// A text as the pool keeps it: _xHHHH_ escapes decoded.
uint32_t addText(StringPool &pool, std::string_view raw)
{
    if (raw.find("_x") == std::string_view::npos)
        return pool.add(raw);
    return pool.add(decodeEscapes(raw));
}

// The cell and text of a shared formula's master; followers get the text moved by their distance
// from this cell.
struct SharedFormula {
    uint32_t col = 0, row = 0;
    std::string text;
};

} // namespace

// Sets col and row only on success. "$B$3" gives column 1 and row 2.
bool parseCellRef(std::string_view ref, uint32_t &col, uint32_t &row)
{
    size_t i = 0;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    uint32_t c = 0;
    size_t letters = 0;
    while (i < ref.size() &&
           ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        // Stopping at three letters also keeps c far from overflowing, however long the word is.
        if (++letters > 3)
            return false;
        // Setting bit 0x20 folds upper case to lower, so A and a both count as 1. For "AB" this
        // gives 1 * 26 + 2 = 28, stored as column 27.
        c = c * 26 + uint32_t((ref[i] | 0x20) - 'a' + 1);
        ++i;
    }
    if (letters == 0 || c > kXlsxCols)
        return false;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    uint64_t r = 0;
    // toUint refuses empty text and trailing characters, so "A", "A1B" and ordinary names are no
    // references; shiftFormula depends on this to leave names alone.
    if (!toUint(ref.substr(i), r) || r == 0 || r > kXlsxRows)
        return false;
    col = c - 1;
    row = static_cast<uint32_t>(r - 1);
    return true;
}

// One pass from left to right that copies everything except references. Each branch consumes a
// whole token, so i stands at the start of a token whenever the tests begin again. The line range
// test must come before the number test, or the 1 of "1:3" would be copied as a constant.
std::string shiftFormula(std::string_view f, int32_t dc, int32_t dr)
{
    std::string out;
    out.reserve(f.size() + 8);
    // The dollar sign belongs to a word so that "$A$1" arrives in one piece. Bytes from 0x80 up
    // count too, which keeps names in UTF-8 whole and stops their ASCII tail from being read as a
    // reference.
    auto isWord = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '$' || c == '\\' ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    // Whole columns (A:C) and whole rows (1:3) at i: their end, or 0.
    auto lineRange = [&](size_t i, bool &columns) -> size_t {
        // Reads one side of a range from p, with an optional dollar sign, and returns its end.
        // Zero can stand for failure because a match ends after at least one character.
        auto side = [&](size_t p, bool letters) -> size_t {
            if (p < f.size() && f[p] == '$')
                ++p;
            size_t start = p;
            while (p < f.size() &&
                   (letters ? ((f[p] >= 'A' && f[p] <= 'Z') || (f[p] >= 'a' && f[p] <= 'z'))
                            : (f[p] >= '0' && f[p] <= '9')))
                ++p;
            // Three letters and seven digits are the longest a column or a row number can be, as
            // in XFD and 1048576.
            return p > start && p - start <= (letters ? 3u : 7u) ? p : 0;
        };
        for (bool letters : {true, false}) {
            size_t a = side(i, letters);
            if (!a || a >= f.size() || f[a] != ':')
                continue;
            size_t b = side(a + 1, letters);
            // A word character after the second side means that it was only the start of something
            // longer: in "A:C1" the C is not a whole column. "A1:B2" never gets this far, because
            // no colon follows its A.
            if (b && (b == f.size() || !isWord(f[b]))) {
                columns = letters;
                return b;
            }
        }
        return 0;
    };
    // Moves one side that lineRange has accepted, so part holds at least one letter or digit. "B"
    // with dc = 2 becomes n = 2, then 1 counted from zero, then 3, which is "D".
    auto shiftLine = [&](std::string_view part, bool columns) {
        bool abs = part[0] == '$';
        std::string_view v = part.substr(abs ? 1 : 0);
        int64_t n = 0;
        for (char ch : v)
            n = columns ? n * 26 + ((ch | 0x20) - 'a' + 1) : n * 10 + (ch - '0');
        --n;
        if (!abs)
            n += columns ? dc : dr;
        if (n < 0 || n >= (columns ? kXlsxCols : kXlsxRows))
            return std::string("#REF!");
        return (abs ? "$" : "") + (columns ? columnName(uint32_t(n)) : std::to_string(n + 1));
    };
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        bool columns = false;
        // Each side is shifted on its own, since in "$A:C" only the C moves.
        if (size_t end = lineRange(i, columns)) {
            std::string_view range = f.substr(i, end - i);
            size_t colon = range.find(':');
            out += shiftLine(range.substr(0, colon), columns) + ":" +
                   shiftLine(range.substr(colon + 1), columns);
            i = end;
            continue;
        }
        if (c == '"' || c == '\'') { // text constant or quoted sheet name, doubled quotes inside
            // A doubled quote is part of the text, so "say ""A1""" is copied as one token and its
            // A1 is not moved.
            size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == c) {
                    if (j + 1 < f.size() && f[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps past the closing quote, or stops at the end of the formula when there is none.
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '[') { // external book or structured reference
            // What stands in brackets can look like a reference: the A1 in Table1[A1] is a column
            // title and must not move.
            size_t j = f.find(']', i);
            j = j == std::string_view::npos ? f.size() : j + 1;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c >= '0' && c <= '9') { // a number, exponent included
            // The exponent has to be taken with the number; otherwise the E5 of "1E5" would be
            // left over and shifted as a cell.
            size_t j = i;
            while (j < f.size() && ((f[j] >= '0' && f[j] <= '9') || f[j] == '.'))
                ++j;
            if (j < f.size() && (f[j] == 'E' || f[j] == 'e')) {
                size_t k = j + 1;
                if (k < f.size() && (f[k] == '+' || f[k] == '-'))
                    ++k;
                // The E belongs to the number only if digits follow; if not, j stays in front of
                // it.
                if (k < f.size() && f[k] >= '0' && f[k] <= '9') {
                    j = k;
                    while (j < f.size() && f[j] >= '0' && f[j] <= '9')
                        ++j;
                }
            }
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (!isWord(c)) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < f.size() && isWord(f[j]))
            ++j;
        std::string_view word = f.substr(i, j - i);
        i = j;
        uint32_t col = 0, row = 0;
        // LOG10( and AB1! are spelled like cells but are a function and a sheet name.
        bool followedByCallOrSheet = j < f.size() && (f[j] == '(' || f[j] == '!');
        if (followedByCallOrSheet || !parseCellRef(word, col, row)) {
            out.append(word);
            continue;
        }
        bool colAbs = word[0] == '$';
        // The search starts at 1 so that the dollar sign of the column is not taken for that of
        // the row.
        size_t dollar = word.find('$', 1);
        bool rowAbs = dollar != std::string_view::npos;
        // 64-bit sums cannot overflow whatever the offsets. Moving "B2*$C$1" by one column and two
        // rows gives "C4*$C$1".
        int64_t nc = colAbs ? col : int64_t(col) + dc, nr = rowAbs ? row : int64_t(row) + dr;
        if (nc < 0 || nc >= kXlsxCols || nr < 0 || nr >= kXlsxRows) {
            out += "#REF!";
            continue;
        }
        if (colAbs)
            out += '$';
        out += columnName(uint32_t(nc));
        if (rowAbs)
            out += '$';
        out += std::to_string(nr + 1);
    }
    return out;
}

namespace
{

// An ISO 8601 date/time as a civil day number and whole seconds of that day
// (fractions rounded; a trailing Z or offset ignored: shown as written).
bool parseIso(std::string_view s, int64_t &days, int64_t &seconds)
{
    // Reads exactly n digits and checks the length first, so it may be called with a position past
    // the end.
    auto num = [&](size_t at, size_t n, unsigned &v) {
        if (at + n > s.size())
            return false;
        v = 0;
        for (size_t k = at; k < at + n; ++k) {
            if (s[k] < '0' || s[k] > '9')
                return false;
            v = v * 10 + unsigned(s[k] - '0');
        }
        return true;
    };
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    // The order of the tests matters: the length is checked before s[4] and s[7] are touched.
    if (!num(0, 4, y) || s.size() < 10 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' ||
        !num(8, 2, d))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
        return false;
    double frac = 0;
    size_t p = 10;
    // A date alone means midnight. Once a time begins, hours and minutes are required, while
    // seconds and their fraction may be left out.
    if (p < s.size() && (s[p] == 'T' || s[p] == ' ')) {
        if (!num(p + 1, 2, h) || p + 3 >= s.size() || s[p + 3] != ':' || !num(p + 4, 2, mi))
            return false;
        p += 6;
        if (p < s.size() && s[p] == ':') {
            if (!num(p + 1, 2, sec))
                return false;
            p += 3;
            if (p < s.size() && s[p] == '.') {
                size_t q = p + 1;
                double scale = 0.1;
                while (q < s.size() && s[q] >= '0' && s[q] <= '9') {
                    frac += (s[q] - '0') * scale;
                    scale /= 10;
                    ++q;
                }
                p = q;
            }
        }
        // Hour 24 and second 60 are let through; the division below carries them into the next
        // day.
        if (h > 24 || mi > 59 || sec > 60)
            return false;
    }
    // Rounding up can reach the end of the day: 23:59:59.7 gives 86399 + 1 = 86400, that is one
    // more day and 0 seconds.
    int64_t total = int64_t(h) * 3600 + int64_t(mi) * 60 + sec + (frac >= 0.5 ? 1 : 0);
    days = daysFromCivil(y, mo, d) + total / 86400;
    seconds = total % 86400;
    return true;
}

} // namespace

bool isoDateSerial(std::string_view iso, bool date1904, double &serial)
{
    int64_t days = 0, seconds = 0;
    if (!parseIso(iso, days, seconds))
        return false;
    // The time becomes a fraction of the day, so noon adds 0.5. A date before the epoch gives a
    // negative serial, which the caller has to check.
    serial = double(days - epochDays(date1904)) + double(seconds) / 86400.0;
    return true;
}

// Normalises through the day number, so carried seconds show up in the date. "2024-03-05T07:08:09"
// becomes "2024/3/5 7:08:09".
bool isoDateText(std::string_view s, std::string &out)
{
    int64_t days = 0, total = 0;
    if (!parseIso(s, days, total))
        return false;
    const CivilDate date = civilFromDays(days);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld/%u/%u %lld:%02lld:%02lld",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(total / 3600), static_cast<long long>(total / 60 % 60),
                  static_cast<long long>(total % 60));
    out = buf;
    return true;
}

bool readSharedStrings(XmlReader &x, size_t size, Workbook &wb, std::vector<uint32_t> &out,
                       std::string *detail, bool quick)
{
    std::string text, scratch;
    // The texts are shorter than their XML, and an item takes 16 bytes of it
    // at least (<si><t></t></si>): room for all without regrowing.
    wb.strings.reserve(size / 16, size);
    wb.strings.adviseLargePages();
    out.reserve(size / 16);
    XmlReader::Event e;
    for (;;) {
        // Items are children of the root.
        if (quick && x.depth() == 1) {
            std::string_view rest = x.rest(), t;
            size_t used = 0, len = 0;
            while (quickSharedString(rest.substr(used), t, len)) {
                out.push_back(addText(wb.strings, t));
                used += len;
            }
            x.skipRaw(used);
        }
        if (!x.next(e, detail))
            break;
        if (e == XmlReader::Start && x.depth() == 2 && x.name() == "si") {
            if (!richText(x, text, scratch)) {
                if (detail)
                    *detail = x.error();
                return false;
            }
            out.push_back(addText(wb.strings, text));
        }
    }
    return !x.failed();
}

bool readSheet(XmlReader &x, size_t size, const SheetInputs &in, Workbook &wb, Sheet &sh,
               std::string *detail)
{
    auto failAt = [&](std::string what, size_t offset) {
        if (detail)
            *detail = what.empty() ? x.error() : what + " at byte " + std::to_string(offset);
        return false;
    };
    auto fail = [&](std::string what) { return failAt(std::move(what), x.offset()); };
    // A cell takes some 20 to 60 bytes of XML; reserving for the short end
    // of typical banks saves regrowing the cell vector many times.
    sh.cells.reserve(size / 32);
    sh.cells.adviseLargePages();
    std::map<uint32_t, SharedFormula> shared;
    // Every cell of a shared formula gets its own text, so a long master and
    // many short followers could expand far past the part's size.
    const size_t formulaBudget = std::max<size_t>(size_t(64) << 20, size * 4);
    size_t formulaBytes = 0;
    std::string v, ftext, istext, scratch, typeText, fType;
    uint32_t nextRow = 0, nextCol = 0, maxRow = 0, maxCol = 0;
    bool anyCell = false;

    // One cell into the sheet; the offsets of c place its messages where
    // the general reader stood when it found the fault.
    auto storeCell = [&](const CellXml &c) {
        uint32_t col = nextCol, row = nextRow ? nextRow - 1 : 0;
        if (!c.r.empty() && !parseCellRef(c.r, col, row))
            return failAt("bad cell reference " + std::string(c.r), c.startEnd);
        nextCol = col + 1;
        uint64_t style = 0, u = 0;
        if (!c.s.empty() && (!toUint(c.s, style) || style >= in.xfCount))
            return failAt("cell " + std::string(c.r) + " names style " + std::string(c.s) +
                              " of " + std::to_string(in.xfCount),
                          c.startEnd);
        std::string_view type = c.type;
        bool hasV = c.hasV;

        // The formula's own text; a shared one borrows its master's, moved.
        std::string formula;
        if (c.hasF) {
            if (c.fType == "shared" && c.si != UINT64_MAX) {
                uint32_t key = uint32_t(std::min<uint64_t>(c.si, UINT32_MAX));
                if (!c.ftext.empty()) {
                    shared[key] = {col, row, std::string(c.ftext)};
                    formula = c.ftext;
                } else if (auto it = shared.find(key); it != shared.end()) {
                    formula = shiftFormula(it->second.text, int32_t(col) - int32_t(it->second.col),
                                           int32_t(row) - int32_t(it->second.row));
                } else {
                    return failAt("shared formula " + std::to_string(c.si) + " has no master",
                                  c.end);
                }
            } else {
                formula = c.ftext;
            }
            formulaBytes += formula.size();
            if (formulaBytes > formulaBudget)
                return failAt("formula texts expand past " + std::to_string(formulaBudget) +
                                  " bytes",
                              c.end);
        }

        anyCell = true;
        maxRow = std::max(maxRow, row);
        maxCol = std::max(maxCol, col);
        Cell cell;
        cell.xf = static_cast<uint16_t>(15 + style);
        if (in.xfCount <= 1 && style == 0)
            cell.xf = 15;
        std::string_view value = c.v;
        if (!formula.empty()) {
            Formula f;
            f.source = wb.strings.add(formula);
            if (!hasV) {
                f.result = type == "str" ? ResultKind::Text : ResultKind::Empty;
                if (type == "str")
                    f.text = wb.strings.add("");
            } else if (type == "str" || type == "inlineStr") {
                f.result = ResultKind::Text;
                f.text = addText(wb.strings, value);
            } else if (type == "b") {
                f.result = ResultKind::Bool;
                f.resultByte = trim(value) == "1" || trim(value) == "true";
            } else if (type == "e") {
                f.result = ResultKind::Error;
                f.resultByte = errorCode(trim(value));
            } else if (type == "d") {
                std::string t;
                f.result = ResultKind::Text;
                f.text = wb.strings.add(isoDateText(trim(value), t) ? t : std::string(value));
            } else if (trim(value).empty()) {
                f.result = ResultKind::Empty;
            } else if (!toDouble(value, f.number)) {
                return failAt("formula result '" + std::string(value.substr(0, 40)) +
                                  "' is not a number",
                              c.end);
            }
            cell.kind = CellKind::Formula;
            cell.ref = static_cast<uint32_t>(sh.formulas.size());
            sh.formulas.push_back(f);
        } else if (type == "s") {
            if (!in.sharedStrings)
                return failAt("shared string cell without a shared string table", c.end);
            if (!toUint(trim(value), u) || u >= in.sharedStrings->size())
                return failAt("shared string index " + std::string(trim(value).substr(0, 20)) +
                                  " of " + std::to_string(in.sharedStrings->size()),
                              c.end);
            cell.kind = CellKind::Text;
            cell.ref = (*in.sharedStrings)[size_t(u)];
        } else if (type == "inlineStr") {
            cell.kind = CellKind::Text;
            cell.ref = addText(wb.strings, c.hasIs ? c.istext : value);
        } else if (type == "str") {
            cell.kind = CellKind::Text;
            cell.ref = addText(wb.strings, value);
        } else if (type == "b") {
            if (hasV) {
                cell.kind = CellKind::Bool;
                cell.ref = trim(value) == "1" || trim(value) == "true";
            }
        } else if (type == "e") {
            if (hasV) {
                cell.kind = CellKind::Error;
                cell.ref = errorCode(trim(value));
            }
        } else if (type == "d") {
            // Kept as its serial, so a save writes a number; it reads as
            // the date it was typed as whatever its format.
            double serial = 0;
            std::string t;
            if (hasV && isoDateSerial(trim(value), wb.date1904, serial) && serial >= 0) {
                cell.kind = CellKind::Number;
                cell.number = serial;
                cell.flags = Cell::kTypedDate;
            } else if (hasV) {
                cell.kind = CellKind::Text;
                cell.ref = wb.strings.add(isoDateText(trim(value), t) ? t : std::string(value));
            }
        } else if (hasV && !trim(value).empty()) {
            if (!toDouble(value, cell.number))
                return failAt("cell value '" + std::string(value.substr(0, 40)) +
                                  "' is not a number",
                              c.end);
            cell.kind = CellKind::Number;
        }
        if (col < kMaxCols && row < kMaxRows) {
            cell.key = Cell::makeKey(col, row);
            sh.cells.appendRaw(cell);
        } else {
            // The first cell past row 65,536 (or column IV): the rest of the
            // part is most likely more of them.
            if (!sh.beyondBiff8) {
                sh.cells.reserveFar((size - std::min(size, c.end)) / 32 + 1);
                sh.cells.adviseLargePages();
            }
            sh.cells.putFar(col, row, cell);
            sh.beyondBiff8 = true;
        }
        return true;
    };

    // A row: where its cells go; offset places a message.
    auto startRow = [&](std::string_view r, std::string_view ht, size_t offset) {
        uint64_t u = 0;
        double d = 0;
        if (!r.empty()) {
            if (!toUint(r, u) || u < 1 || u > kXlsxRows)
                return failAt("bad row number " + std::string(r), offset);
            nextRow = static_cast<uint32_t>(u - 1);
        }
        nextCol = 0;
        if (toDouble(ht, d) && d >= 0 && nextRow < kMaxRows) {
            RowInfo ri;
            ri.row = static_cast<uint16_t>(nextRow);
            ri.height = static_cast<uint16_t>(std::min<long>(std::lround(d * 20), 0x7FFF));
            ri.options |= 0x40; // custom height
            sh.rowInfos.push_back(ri);
        }
        ++nextRow; // a row without r follows this one
        return true;
    };

    // Rows are read quickly among the children of a depth-2 element
    // (sheetData), cells among the children of a depth-3 one (a row); false
    // on a fault the quick path found (told in detail).
    auto quickRun = [&]() {
        for (;;) {
            if (x.depth() == 3) {
                std::string_view rest = x.rest();
                size_t used = 0, len = 0, base = x.offset();
                CellXml c;
                while (quickCell(rest.substr(used), c, len)) {
                    c.startEnd += base + used;
                    c.end = base + used + len;
                    if (!storeCell(c))
                        return false;
                    used += len;
                }
                x.skipRaw(used);
                if (!holds(rest, used, "</row>") || !x.innermostIs("row"))
                    return true;
                x.leaveRaw(6);
            } else if (x.depth() == 2) {
                std::string_view rest = x.rest(), r, ht;
                QuickTag t;
                if (!quickTag(rest, 0, "row", t))
                    return true;
                t.get("r", r);
                t.get("ht", ht);
                // Opened first (views stay: stepping reads nothing new), so
                // a message's offset is past the tag, as the general reader's.
                if (t.empty)
                    x.skipRaw(t.end);
                else if (!x.enterRaw(t.end, "row"))
                    return true;
                if (!startRow(r, ht, x.offset()))
                    return false;
            } else {
                return true;
            }
        }
    };

    XmlReader::Event e;
    for (;;) {
        if (in.quick && !quickRun())
            return false;
        if (!x.next(e, detail))
            break;
        if (e != XmlReader::Start)
            continue;
        std::string_view n = x.name();
        size_t depth = x.depth();
        if (depth == 2 && n != "sheetData" && n != "cols" && n != "mergeCells" &&
            n != "sheetFormatPr") {
            if (!x.skipElement())
                return fail({});
            continue;
        }
        double d = 0;
        uint64_t u = 0;
        if (depth == 2 && n == "sheetFormatPr") {
            if (toUint(x.attrOr("baseColWidth"), u) && u <= 255) {
                sh.hasDefColWidth = true;
                sh.defColWidth = static_cast<uint16_t>(u);
            }
            if (toDouble(x.attrOr("defaultColWidth"), d) && d >= 0 && d < 256) {
                sh.hasStandardWidth = true;
                sh.standardWidth = static_cast<uint16_t>(std::lround(d * 256));
            }
            if (toDouble(x.attrOr("defaultRowHeight"), d) && d >= 0 && d < 3277) {
                sh.hasDefaultRowHeight = true;
                sh.defaultRowHeight = static_cast<uint16_t>(std::lround(d * 20));
            }
        } else if (depth == 3 && n == "col") {
            uint64_t lo = 0, hi = 0;
            if (!toUint(x.attrOr("min"), lo) || !toUint(x.attrOr("max"), hi) || lo < 1 || hi < lo ||
                lo > kXlsxCols)
                return fail("bad <col> range");
            if (!toDouble(x.attrOr("width"), d) || d < 0)
                continue;
            ColInfo ci;
            ci.first = static_cast<uint16_t>(lo - 1);
            ci.last = static_cast<uint16_t>(std::min<uint64_t>(hi, kXlsxCols) - 1);
            ci.width = static_cast<uint16_t>(std::min<long>(std::lround(d * 256), 0xFFFF));
            std::string_view hidden = x.attrOr("hidden");
            ci.options = hidden == "1" || hidden == "true" ? 1 : 0;
            sh.colInfos.push_back(ci);
        } else if (depth == 3 && n == "mergeCell") {
            std::string_view ref = x.attrOr("ref");
            size_t colon = ref.find(':');
            uint32_t c1, r1, c2, r2;
            if (colon == std::string_view::npos || !parseCellRef(ref.substr(0, colon), c1, r1) ||
                !parseCellRef(ref.substr(colon + 1), c2, r2))
                return fail("bad merged block " + std::string(ref));
            if (c1 > c2)
                std::swap(c1, c2);
            if (r1 > r2)
                std::swap(r1, r2);
            // Kept wherever it lies, as cells are: the getters answer on the whole grid.
            sh.merges.push_back({c1, r1, c2, r2});
            if (c2 >= kMaxCols || r2 >= kMaxRows)
                sh.beyondBiff8 = true;
        } else if (depth == 3 && n == "row") {
            if (!startRow(x.attrOr("r"), x.attrOr("ht"), x.offset()))
                return false;
        } else if (depth == 4 && n == "c") {
            CellXml c;
            c.r = x.attrOr("r");
            c.s = x.attrOr("s");
            typeText = x.attrOr("t", "n");
            c.type = typeText;
            c.startEnd = x.offset();
            // Checked here, before the children are read, as always.
            uint32_t col = 0, row = 0;
            if (!c.r.empty() && !parseCellRef(c.r, col, row))
                return fail("bad cell reference " + std::string(c.r));
            uint64_t style = 0;
            if (!c.s.empty() && (!toUint(c.s, style) || style >= in.xfCount))
                return fail("cell " + std::string(c.r) + " names style " + std::string(c.s) +
                            " of " + std::to_string(in.xfCount));
            // The views into the tag end with the next event: keep copies.
            std::string rText(c.r), sText(c.s);
            c.r = rText;
            c.s = sText;
            v.clear();
            ftext.clear();
            fType.clear();
            size_t cellDepth = x.depth();
            for (;;) {
                XmlReader::Event ce = x.next();
                if (ce == XmlReader::Error || ce == XmlReader::Done)
                    return fail({});
                if (ce == XmlReader::End && x.depth() < cellDepth)
                    break;
                if (ce != XmlReader::Start)
                    continue;
                if (x.name() == "v") {
                    if (!x.readText(v))
                        return fail({});
                    c.hasV = true;
                } else if (x.name() == "f") {
                    fType = x.attrOr("t", "normal");
                    std::string_view sis = x.attrOr("si");
                    if (!sis.empty() && !toUint(sis, c.si))
                        return fail("bad shared formula index");
                    if (!x.readText(ftext))
                        return fail({});
                    c.hasF = true;
                } else if (x.name() == "is") {
                    if (!richText(x, istext, scratch))
                        return fail({});
                    c.hasIs = true;
                } else if (!x.skipElement()) {
                    return fail({});
                }
            }
            c.v = v;
            c.fType = fType;
            c.ftext = ftext;
            c.istext = istext;
            c.end = x.offset();
            if (!storeCell(c))
                return false;
        }
    }
    if (x.failed())
        return false;
    sh.cells.finishLoad();
    if (anyCell) {
        sh.rowCount = maxRow + 1;
        sh.colCount = maxCol + 1;
    }
    std::stable_sort(sh.colInfos.begin(), sh.colInfos.end(),
                     [](const ColInfo &a, const ColInfo &b) { return a.first < b.first; });
    std::stable_sort(sh.rowInfos.begin(), sh.rowInfos.end(),
                     [](const RowInfo &a, const RowInfo &b) { return a.row < b.row; });
    return true;
}

} // namespace tabulix::xlsx
