#include "biff/formula_compile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "biff/formula.h"
#include "model/workbook.h"

namespace tabulix::biff
{

namespace
{

// Token ids of BIFF8 formulas.
enum : uint8_t {
    tAdd = 0x03,
    tSub,
    tMul,
    tDiv,
    tPower,
    tConcat,
    tLT,
    tLE,
    tEQ,
    tGE,
    tGT,
    tNE,
    tUplus = 0x12,
    tUminus,
    tPercent,
    tParen,
    tMissArg,
    tStr = 0x17,
    tErr = 0x1C,
    tBool,
    tInt,
    tNum,
    tFunc = 0x21,
    tFuncVar = 0x22,
    tRef = 0x24,
    tArea = 0x25,
    tRef3d = 0x3A,
    tArea3d = 0x3B,
};
constexpr uint8_t kValueClass = 0x20; // added to reference-class operand ids

constexpr int kMaxDepth = 64;

struct Failed {
};

int functionIndexOf(std::string_view name)
{
    static const std::map<std::string, int, std::less<>> byName = [] {
        std::map<std::string, int, std::less<>> m;
        for (int i = 0; i < 1024; ++i)
            if (const char *n = functionName(uint16_t(i)); n && *n)
                m.emplace(n, i);
        return m;
    }();
    std::string upper(name);
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    auto it = byName.find(upper);
    return it == byName.end() ? -1 : it->second;
}

class Compiler
{
public:
    Compiler(std::string_view s, const SheetRefIndex &sheets, std::vector<uint8_t> &out)
        : s_(s), sheets_(sheets), out_(out)
    {
    }

    void run()
    {
        expression(0, false);
        space();
        if (p_ != s_.size())
            throw Failed{};
    }

private:
    void space()
    {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r'))
            ++p_;
    }
    bool eat(std::string_view tok)
    {
        space();
        if (s_.substr(p_).starts_with(tok)) {
            p_ += tok.size();
            return true;
        }
        return false;
    }
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint32_t v)
    {
        out_.push_back(uint8_t(v & 0xFF));
        out_.push_back(uint8_t((v >> 8) & 0xFF));
    }

    // Binary operators by precedence, loosest first.
    void expression(int level, bool inArgs)
    {
        if (++depth_ > kMaxDepth)
            throw Failed{};
        static const struct {
            const char *text;
            uint8_t token;
            int level;
        } ops[] = {{"<>", tNE, 0}, {"<=", tLE, 0}, {">=", tGE, 0},    {"=", tEQ, 0},
                   {"<", tLT, 0},  {">", tGT, 0},  {"&", tConcat, 1}, {"+", tAdd, 2},
                   {"-", tSub, 2}, {"*", tMul, 3}, {"/", tDiv, 3},    {"^", tPower, 4}};
        if (level > 4) {
            unary(inArgs);
        } else {
            expression(level + 1, inArgs);
            for (;;) {
                space();
                const auto *found =
                    static_cast<const std::remove_reference_t<decltype(ops[0])> *>(nullptr);
                for (const auto &op : ops)
                    if (op.level == level && s_.substr(p_).starts_with(op.text)) {
                        found = &op;
                        break;
                    }
                if (!found)
                    break;
                p_ += std::strlen(found->text);
                expression(level + 1, inArgs);
                u8(found->token);
            }
        }
        --depth_;
    }

    void unary(bool inArgs)
    {
        if (eat("-")) {
            unary(inArgs);
            u8(tUminus);
            return;
        }
        if (eat("+")) {
            unary(inArgs);
            u8(tUplus);
            return;
        }
        primary(inArgs);
        while (eat("%"))
            u8(tPercent);
    }

    void primary(bool inArgs)
    {
        space();
        if (p_ >= s_.size())
            throw Failed{};
        char c = s_[p_];
        if (c == '(') {
            ++p_;
            expression(0, inArgs);
            if (!eat(")"))
                throw Failed{};
            u8(tParen);
            return;
        }
        if (c == '"')
            return text();
        if (c == '#')
            return error();
        if ((c >= '0' && c <= '9') || c == '.') {
            size_t q = p_;
            while (q < s_.size() && s_[q] >= '0' && s_[q] <= '9')
                ++q;
            if (q == p_ || q >= s_.size() || s_[q] != ':')
                return number();
            // else whole rows (1:3), read as a reference below
        }
        if (c == '{' || c == '[')
            throw Failed{}; // array constants, external or structured references
        std::string sheet;
        bool quotedSheet = false;
        if (c == '\'') {
            sheet = quoted();
            quotedSheet = true;
            if (!eat("!"))
                throw Failed{};
        }
        size_t start = p_;
        while (p_ < s_.size() && wordChar(s_[p_]))
            ++p_;
        std::string_view word = s_.substr(start, p_ - start);
        if (word.empty())
            throw Failed{};
        if (!quotedSheet && p_ < s_.size() && s_[p_] == '!') {
            sheet = std::string(word);
            quotedSheet = true;
            ++p_;
            start = p_;
            while (p_ < s_.size() && wordChar(s_[p_]))
                ++p_;
            word = s_.substr(start, p_ - start);
        }
        if (!quotedSheet && p_ < s_.size() && s_[p_] == '(') {
            ++p_;
            return call(word);
        }
        if (!quotedSheet && (word == "TRUE" || word == "FALSE")) {
            u8(tBool);
            u8(word == "TRUE");
            return;
        }
        reference(sheet, quotedSheet, word, inArgs);
    }

    static bool wordChar(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
    }

    std::string quoted()
    {
        std::string out;
        ++p_;
        for (;;) {
            if (p_ >= s_.size())
                throw Failed{};
            char c = s_[p_++];
            if (c == '\'') {
                if (p_ < s_.size() && s_[p_] == '\'') {
                    out += '\'';
                    ++p_;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    void text()
    {
        std::string v;
        ++p_;
        for (;;) {
            if (p_ >= s_.size())
                throw Failed{};
            char c = s_[p_++];
            if (c == '"') {
                if (p_ < s_.size() && s_[p_] == '"') {
                    v += '"';
                    ++p_;
                    continue;
                }
                break;
            }
            v += c;
        }
        std::u16string units;
        for (size_t i = 0; i < v.size();) {
            unsigned char b = static_cast<unsigned char>(v[i]);
            uint32_t cp = b;
            size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (i + n > v.size())
                throw Failed{};
            if (n > 1) {
                cp = b & (0x3F >> (n - 1));
                for (size_t k = 1; k < n; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(v[i + k]) & 0x3F);
            }
            i += n;
            if (cp >= 0x10000) {
                cp -= 0x10000;
                units += char16_t(0xD800 + (cp >> 10));
                units += char16_t(0xDC00 + (cp & 0x3FF));
            } else {
                units += char16_t(cp);
            }
        }
        if (units.size() > 255)
            throw Failed{};
        bool wide = false;
        for (char16_t u : units)
            wide = wide || u > 0xFF;
        u8(tStr);
        u8(uint8_t(units.size()));
        u8(wide ? 1 : 0);
        for (char16_t u : units)
            wide ? u16(u) : u8(uint8_t(u));
    }

    void error()
    {
        static const struct {
            const char *text;
            uint8_t code;
        } errors[] = {{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
                      {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A}};
        for (const auto &e : errors)
            if (s_.substr(p_).starts_with(e.text)) {
                p_ += std::strlen(e.text);
                u8(tErr);
                u8(e.code);
                return;
            }
        throw Failed{};
    }

    void number()
    {
        size_t start = p_;
        while (p_ < s_.size() && ((s_[p_] >= '0' && s_[p_] <= '9') || s_[p_] == '.'))
            ++p_;
        if (p_ < s_.size() && (s_[p_] == 'E' || s_[p_] == 'e')) {
            ++p_;
            if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-'))
                ++p_;
            while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9')
                ++p_;
        }
        double v = 0;
        auto r = std::from_chars(s_.data() + start, s_.data() + p_, v);
        if (r.ec != std::errc() || r.ptr != s_.data() + p_ || !std::isfinite(v))
            throw Failed{};
        if (v >= 0 && v <= 65535 && v == std::floor(v)) {
            u8(tInt);
            u16(uint32_t(v));
            return;
        }
        u8(tNum);
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            u8(uint8_t(bits >> (8 * i)));
    }

    void call(std::string_view name)
    {
        int index = functionIndexOf(name);
        if (index < 0)
            throw Failed{};
        int argc = 0;
        space();
        if (eat(")")) {
            // no arguments
        } else {
            for (;;) {
                space();
                if (p_ < s_.size() && (s_[p_] == ',' || s_[p_] == ')'))
                    u8(tMissArg);
                else
                    expression(0, true);
                ++argc;
                if (eat(","))
                    continue;
                if (eat(")"))
                    break;
                throw Failed{};
            }
        }
        int fixed = functionArgCount(uint16_t(index));
        if (fixed >= 0) {
            if (argc != fixed)
                throw Failed{};
            u8(uint8_t(tFunc + kValueClass));
            u16(uint32_t(index));
        } else {
            if (argc > 255)
                throw Failed{};
            u8(uint8_t(tFuncVar + kValueClass));
            u8(uint8_t(argc));
            u16(uint32_t(index));
        }
    }

    struct Ref {
        uint32_t col = 0, row = 0;
        bool colAbs = false, rowAbs = false;
    };

    static bool parseRef(std::string_view w, Ref &r)
    {
        size_t i = 0;
        r.colAbs = i < w.size() && w[i] == '$';
        if (r.colAbs)
            ++i;
        uint32_t col = 0;
        size_t letters = 0;
        while (i < w.size() && ((w[i] >= 'A' && w[i] <= 'Z') || (w[i] >= 'a' && w[i] <= 'z'))) {
            if (++letters > 3)
                return false;
            col = col * 26 + uint32_t((w[i] | 0x20) - 'a' + 1);
            ++i;
        }
        r.rowAbs = i < w.size() && w[i] == '$';
        if (r.rowAbs)
            ++i;
        if (letters == 0 || i == w.size())
            return false;
        uint64_t row = 0;
        auto res = std::from_chars(w.data() + i, w.data() + w.size(), row);
        if (res.ec != std::errc() || res.ptr != w.data() + w.size() || row == 0)
            return false;
        // Only what BIFF8's grid holds can be a token.
        if (col > kMaxCols || row > kMaxRows)
            throw Failed{};
        r.col = col - 1;
        r.row = uint32_t(row - 1);
        return true;
    }

    // One side of a whole-column ("$B") or whole-row ("$3") range.
    static bool parseLine(std::string_view w, bool columns, Ref &r)
    {
        bool abs = !w.empty() && w[0] == '$';
        if (abs)
            w.remove_prefix(1);
        if (w.empty() || w.size() > (columns ? 3 : 7))
            return false;
        uint32_t v = 0;
        for (char c : w) {
            bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            bool digit = c >= '0' && c <= '9';
            if (columns ? !letter : !digit)
                return false;
            v = columns ? v * 26 + uint32_t((c | 0x20) - 'a' + 1) : v * 10 + uint32_t(c - '0');
        }
        if (v == 0 || v > (columns ? kMaxCols : kMaxRows))
            throw Failed{}; // past BIFF8's grid
        (columns ? r.col : r.row) = v - 1;
        (columns ? r.colAbs : r.rowAbs) = abs;
        return true;
    }

    void reference(const std::string &sheet, bool hasSheet, std::string_view word, bool inArgs)
    {
        Ref a, b;
        bool area = false;
        auto secondWord = [&] {
            ++p_; // ':'
            size_t start = p_;
            while (p_ < s_.size() && wordChar(s_[p_]))
                ++p_;
            return s_.substr(start, p_ - start);
        };
        if (parseRef(word, a)) {
            if (p_ < s_.size() && s_[p_] == ':') {
                if (!parseRef(secondWord(), b))
                    throw Failed{};
                area = true;
            }
        } else if (p_ < s_.size() && s_[p_] == ':') {
            // Whole columns (A:C) span every row, whole rows (1:3) every column.
            std::string_view second = secondWord();
            if (parseLine(word, true, a) && parseLine(second, true, b)) {
                a.row = 0;
                b.row = kMaxRows - 1;
                a.rowAbs = b.rowAbs = true;
            } else if (parseLine(word, false, a) && parseLine(second, false, b)) {
                a.col = 0;
                b.col = kMaxCols - 1;
                a.colAbs = b.colAbs = true;
            } else {
                throw Failed{};
            }
            area = true;
        } else {
            throw Failed{}; // a defined name or something newer
        }
        int ixti = -1;
        if (hasSheet) {
            ixti = sheets_ ? sheets_(sheet) : -1;
            if (ixti < 0 || ixti > 0xFFFF)
                throw Failed{};
        }
        uint8_t cls = inArgs ? 0 : kValueClass;
        auto col = [](const Ref &r) {
            return r.col | (r.colAbs ? 0 : 0x4000) | (r.rowAbs ? 0 : 0x8000);
        };
        if (!area) {
            u8(uint8_t((hasSheet ? tRef3d : tRef) + cls));
            if (hasSheet)
                u16(uint32_t(ixti));
            u16(a.row);
            u16(col(a));
        } else {
            u8(uint8_t((hasSheet ? tArea3d : tArea) + cls));
            if (hasSheet)
                u16(uint32_t(ixti));
            u16(a.row);
            u16(b.row);
            u16(col(a));
            u16(col(b));
        }
    }

    std::string_view s_;
    size_t p_ = 0;
    int depth_ = 0;
    const SheetRefIndex &sheets_;
    std::vector<uint8_t> &out_;
};

} // namespace

bool compileFormula(std::string_view text, const SheetRefIndex &sheetIndex,
                    std::vector<uint8_t> &tokens)
{
    tokens.clear();
    try {
        Compiler(text, sheetIndex, tokens).run();
    } catch (const Failed &) {
        tokens.clear();
        return false;
    }
    // A FORMULA record counts its tokens in 16 bits.
    if (tokens.empty() || tokens.size() > 0xFFFF) {
        tokens.clear();
        return false;
    }
    return true;
}

} // namespace tabulix::biff
