// Every fixture workbook read through the engine must match the JSON beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "model/workbook.h"

namespace fs = std::filesystem;
using namespace tabulix;

namespace {

// Just enough JSON for the expectation files.
struct Json {
    enum Type { Null, Bool, Num, Str, Arr, Obj } type = Null;
    bool b = false;
    double num = 0;
    std::string str;
    std::vector<Json> arr;
    // Object members as two lists: a pair holding the type being defined is
    // not allowed by every standard library.
    std::vector<std::string> keys;
    std::vector<Json> values;

    const Json* find(const std::string& k) const {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == k) return &values[i];
        return nullptr;
    }
    const Json& operator[](const std::string& k) const {
        static const Json null;
        const Json* v = find(k);
        return v ? *v : null;
    }
    int i() const { return static_cast<int>(num); }
};

class JsonParser {
public:
    explicit JsonParser(const std::string& s) : s_(s) {}
    Json parse() {
        Json v = value();
        ws();
        if (p_ != s_.size()) throw std::runtime_error("trailing JSON");
        return v;
    }

private:
    void ws() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    void expect(char c) {
        ws();
        if (p_ >= s_.size() || s_[p_] != c) throw std::runtime_error(std::string("JSON: expected ") + c);
        ++p_;
    }
    static void utf8(std::string& o, uint32_t cp) {
        if (cp < 0x80) o += static_cast<char>(cp);
        else if (cp < 0x800) { o += static_cast<char>(0xC0 | (cp >> 6)); o += static_cast<char>(0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000) {
            o += static_cast<char>(0xE0 | (cp >> 12));
            o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            o += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            o += static_cast<char>(0xF0 | (cp >> 18));
            o += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            o += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    uint32_t hex4() {
        uint32_t v = std::stoul(s_.substr(p_, 4), nullptr, 16);
        p_ += 4;
        return v;
    }
    std::string string() {
        expect('"');
        std::string o;
        while (s_.at(p_) != '"') {
            char c = s_[p_++];
            if (c != '\\') { o += c; continue; }
            char e = s_.at(p_++);
            switch (e) {
                case 'n': o += '\n'; break;
                case 't': o += '\t'; break;
                case 'r': o += '\r'; break;
                case 'b': o += '\b'; break;
                case 'f': o += '\f'; break;
                case 'u': {
                    uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(p_, 2, "\\u") == 0) {
                        p_ += 2;
                        uint32_t lo = hex4();
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    utf8(o, cp);
                    break;
                }
                default: o += e;
            }
        }
        ++p_;
        return o;
    }
    Json value() {
        ws();
        Json v;
        char c = s_.at(p_);
        if (c == '{') {
            v.type = Json::Obj;
            ++p_;
            ws();
            if (s_[p_] == '}') { ++p_; return v; }
            for (;;) {
                std::string k = string();
                expect(':');
                Json member = value();
                v.keys.push_back(std::move(k));
                v.values.push_back(std::move(member));
                ws();
                if (s_.at(p_) == ',') { ++p_; continue; }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.type = Json::Arr;
            ++p_;
            ws();
            if (s_[p_] == ']') { ++p_; return v; }
            for (;;) {
                v.arr.push_back(value());
                ws();
                if (s_.at(p_) == ',') { ++p_; continue; }
                expect(']');
                return v;
            }
        }
        if (c == '"') { v.type = Json::Str; v.str = string(); return v; }
        if (s_.compare(p_, 4, "null") == 0) { p_ += 4; return v; }
        if (s_.compare(p_, 4, "true") == 0) { p_ += 4; v.type = Json::Bool; v.b = true; return v; }
        if (s_.compare(p_, 5, "false") == 0) { p_ += 5; v.type = Json::Bool; return v; }
        size_t used = 0;
        v.type = Json::Num;
        v.num = std::stod(s_.substr(p_, 40), &used);
        p_ += used;
        return v;
    }
    const std::string& s_;
    size_t p_ = 0;
};

std::string fixturesDir() {
    const char* env = std::getenv("TABULIX_FIXTURES");
    return env ? env : TABULIX_FIXTURES_DIR;
}

size_t utf16Units(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) n += (c >= 0xF0) ? 2 : 1;
    }
    return n;
}

CellKind kindOf(const std::string& t) {
    static const std::map<std::string, CellKind> m = {{"number", CellKind::Number}, {"text", CellKind::Text},
                                                      {"bool", CellKind::Bool},     {"error", CellKind::Error},
                                                      {"blank", CellKind::Blank},   {"formula", CellKind::Formula}};
    return m.at(t);
}

// Runs [first, last, size] as one entry per index.
std::map<int, int> expandRuns(const Json& runs) {
    std::map<int, int> m;
    for (const Json& r : runs.arr)
        for (int i = r.arr[0].i(); i <= r.arr[1].i(); ++i) m[i] = r.arr[2].i();
    return m;
}

void checkXf(const Workbook& wb, int index, const Json& e) {
    SCOPED_TRACE("xf " + std::to_string(index));
    ASSERT_LT(static_cast<size_t>(index), wb.xfs.size());
    const Xf& x = wb.xfs[index];
    EXPECT_EQ(x.format, e["fmt"].i());
    if (x.format >= 164) EXPECT_EQ(formatCode(wb, x.format), e["fmt_str"].str);
    const Json& f = e["font"];
    const Font& font = fontAt(wb, x.font);
    EXPECT_EQ(font.name, f["name"].str);
    EXPECT_EQ(font.height, f["height"].i());
    EXPECT_EQ(font.weight, f["weight"].i());
    EXPECT_EQ(font.bold(), f["bold"].b);
    EXPECT_EQ(font.italic(), f["italic"].b);
    EXPECT_EQ(font.underline, f["underline"].i());
    EXPECT_EQ(font.strike(), f["strike"].b);
    EXPECT_EQ(font.color, f["color"].i());
    EXPECT_EQ(font.charset, f["charset"].i());
    const Json& a = e["align"];
    EXPECT_EQ(x.hAlign, a["h_biff"].i());
    EXPECT_EQ(x.vAlign, a["v_biff"].i());
    EXPECT_EQ(x.wrap, a["wrap"].b);
    const char* sides[] = {"left", "top", "right", "bottom"};
    for (int s = 0; s < 4; ++s) {
        const Json& b = e["border"][sides[s]];
        EXPECT_EQ(x.borderStyle[s], b.arr[0].i()) << sides[s];
        EXPECT_EQ(x.borderColor[s], b.arr[1].i()) << sides[s];
    }
    const Json& fill = e["fill"];
    EXPECT_EQ(x.pattern, fill["pattern_biff"].i());
    EXPECT_EQ(x.patternColor, fill["fg"].i());
    EXPECT_EQ(x.patternBgColor, fill["bg"].i());
}

void checkCell(const Workbook& wb, const Sheet& sh, const Json& e) {
    uint32_t col = e["c"].i(), row = e["r"].i();
    SCOPED_TRACE("cell c=" + std::to_string(col) + " r=" + std::to_string(row) + " " + e["rec"].str);
    const Cell* c = cellAt(sh, col, row);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->kind, kindOf(e["type"].str));
    EXPECT_EQ(c->xf, e["xf"].i());
    EXPECT_EQ(xfAt(wb, c->xf).format, e["fmt"].i());
    EXPECT_EQ(cellText(wb, sh, col, row), e["text"].str);
    const Json& v = e["value"];
    switch (c->kind) {
        case CellKind::Number: EXPECT_EQ(c->number, v.num); break;
        case CellKind::Text: EXPECT_EQ(cellString(wb, *c), v.str); break;
        case CellKind::Bool: EXPECT_EQ(c->ref != 0, v.b); break;
        case CellKind::Error: EXPECT_EQ(static_cast<int>(c->ref), e["code"].i()); break;
        case CellKind::Blank: break;
        case CellKind::Formula: {
            const Formula& f = sh.formulas.at(c->ref);
            EXPECT_EQ(formulaText(wb, sh, f, col, row), e["formula"].str);
            const std::string& rt = e["result_type"].str;
            if (rt == "number") {
                ASSERT_EQ(f.result, ResultKind::Number);
                EXPECT_EQ(f.number, v.num);
            } else if (rt == "text") {
                ASSERT_EQ(f.result, ResultKind::Text);
                EXPECT_EQ(wb.strings.get(f.text), v.str);
            } else if (rt == "bool") {
                ASSERT_EQ(f.result, ResultKind::Bool);
                EXPECT_EQ(f.resultByte != 0, v.b);
            } else if (rt == "error") {
                ASSERT_EQ(f.result, ResultKind::Error);
                EXPECT_EQ(errorText(f.resultByte), v.str);
            } else {
                FAIL() << "unknown result type " << rt;
            }
            break;
        }
    }
}

void checkSheet(const Workbook& wb, const Sheet& sh, const Json& e) {
    SCOPED_TRACE("sheet " + e["name"].str);
    EXPECT_EQ(sh.name, e["name"].str);
    EXPECT_EQ(sh.rowCount, static_cast<uint32_t>(e["row_count"].i()));
    EXPECT_EQ(sh.colCount, static_cast<uint32_t>(e["col_count"].i()));

    std::set<std::vector<int>> want, got;
    for (const Json& m : e["merged"].arr) want.insert({m.arr[0].i(), m.arr[1].i(), m.arr[2].i(), m.arr[3].i()});
    for (const Merge& m : sh.merges) got.insert({int(m.c1), int(m.r1), int(m.c2), int(m.r2)});
    EXPECT_EQ(got, want);

    const Json& dcw = e["default_col_width"];
    EXPECT_EQ(sh.hasDefColWidth, dcw.type != Json::Null);
    if (dcw.type != Json::Null) EXPECT_EQ(sh.defColWidth, dcw.i());
    const Json& sw = e["standard_width"];
    EXPECT_EQ(sh.hasStandardWidth, sw.type != Json::Null);
    if (sw.type != Json::Null) EXPECT_EQ(sh.standardWidth, sw.i());
    const Json& drh = e["default_row_height"];
    EXPECT_EQ(sh.hasDefaultRowHeight, drh.type != Json::Null);
    if (drh.type != Json::Null) EXPECT_EQ(sh.defaultRowHeight, drh.i());

    std::map<int, int> widths;
    for (const ColInfo& ci : sh.colInfos)
        for (int c = ci.first; c <= ci.last; ++c) widths[c] = ci.width;
    std::map<int, int> wantWidths = expandRuns(e["col_widths"]);
    std::erase_if(wantWidths, [](auto& kv) { return kv.first >= 256; });
    EXPECT_EQ(widths, wantWidths);
    for (auto [c, w] : wantWidths) EXPECT_EQ(colWidth(sh, c), w) << "column " << c;

    std::map<int, int> heights;
    for (const RowInfo& ri : sh.rowInfos) heights[ri.row] = ri.height;
    EXPECT_EQ(heights, expandRuns(e["row_heights"]));

    const Json& cells = e["cells"];
    EXPECT_EQ(sh.cells.size(), cells.arr.size());
    for (const Json& c : cells.arr) checkCell(wb, sh, c);
}

}  // namespace

TEST(EngineReadFixtures, EveryWorkbookMatchesItsExpectation) {
    fs::path dir = fs::path(fixturesDir()) / "xls";
    std::vector<fs::path> files;
    for (auto& ent : fs::directory_iterator(dir))
        if (ent.path().extension() == ".xls") files.push_back(ent.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 13u) << "fixtures missing in " << dir;
    std::set<std::string> usedXfChecks;
    for (const fs::path& xls : files) {
        SCOPED_TRACE(xls.filename().string());
        std::ifstream in(fs::path(xls).replace_extension(".json"));
        ASSERT_TRUE(in) << "no JSON beside " << xls;
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        Json e = JsonParser(text).parse();

        Workbook wb;
        std::string detail;
        ASSERT_EQ(loadWorkbook(xls.string(), wb, &detail), LoadStatus::Ok) << detail;
        EXPECT_EQ(wb.date1904, e["datemode"].i() == 1);
        if (const Json* sst = e.find("sst")) {
            for (const Json& s : (*sst)["split_strings"].arr) {
                std::string_view str = wb.strings.get(s["index"].i());
                EXPECT_EQ(utf16Units(str), static_cast<size_t>(s["chars"].i())) << "SST string " << s["index"].i();
            }
        }
        const Json& xfs = e["xf"];
        for (size_t i = 0; i < xfs.keys.size(); ++i) checkXf(wb, std::stoi(xfs.keys[i]), xfs.values[i]);
        const Json& sheets = e["sheets"];
        ASSERT_EQ(wb.sheets.size(), sheets.arr.size());
        for (size_t i = 0; i < sheets.arr.size(); ++i) checkSheet(wb, wb.sheets[i], sheets.arr[i]);
    }
}
