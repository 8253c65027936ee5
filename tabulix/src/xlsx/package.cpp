#include "xlsx/package.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/utf.h"
#include "xlsx/parts.h"
#include "xlsx/xml.h"
#include "xlsx/zip.h"

namespace tabulix::xlsx
{

size_t firstNonUtf8(std::string_view s)
{
#if defined(__SSE2__)
    const auto *p = reinterpret_cast<const uint8_t *>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    // Markup is ASCII, and Chinese text is three-byte characters whose lead
    // byte (E1-EC, EE, EF) puts no narrower range on the second byte: up to
    // five of those in a row are checked at once. Anything else is one character
    // at a time, judged by invalidUtf8At itself.
    const __m128i contBelow = _mm_set1_epi8(char(0xC0)), leadAbove = _mm_set1_epi8(char(0xE0)),
                  leadBelow = _mm_set1_epi8(char(0xF0)), surrogateLead = _mm_set1_epi8(char(0xED));
    while (i < n) {
        if (n - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const unsigned high = unsigned(_mm_movemask_epi8(v));
            if (high == 0) {
                i += 16;
                continue;
            }
            if ((high & 1) == 0) {
                i += size_t(__builtin_ctz(high));
                continue;
            }
            // Signed compares: 80-BF are below C0, E1-EF between E0 and F0.
            const unsigned cont = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, contBelow)));
            const __m128i lead = _mm_andnot_si128(
                _mm_cmpeq_epi8(v, surrogateLead),
                _mm_and_si128(_mm_cmpgt_epi8(v, leadAbove), _mm_cmplt_epi8(v, leadBelow)));
            const unsigned leads = unsigned(_mm_movemask_epi8(lead));
            // The first byte that breaks lead, continuation, continuation...:
            // the characters before it are sound.
            const unsigned broken = ((leads ^ 0x1249) | (cont ^ 0x6DB6)) & 0x7FFF;
            const size_t chars = broken ? size_t(__builtin_ctz(broken)) / 3 : 5;
            if (chars) {
                i += 3 * chars;
                continue;
            }
        }
        const uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xE1 && b <= 0xEF && b != 0xED && n - i >= 3 && (p[i + 1] & 0xC0) == 0x80 &&
            (p[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        // A character is at most four bytes: is the one at i sound?
        if (invalidUtf8At(s.substr(i, std::min<size_t>(4, n - i))) == 0)
            return i;
        i += b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    }
    return std::string_view::npos;
#else
    return invalidUtf8At(s);
#endif
}

namespace
{

struct Rel {
    std::string id, type, target;
};

// Compares just the last path segment of a relationship type, so the same kind is found under
// different namespace prefixes. The slash test makes "styles" match ".../styles" but not
// ".../tablestyles"; the size test keeps the index of that slash in range.
bool typeIs(std::string_view type, std::string_view last)
{
    return type.size() > last.size() && type.ends_with(last) &&
           type[type.size() - last.size() - 1] == '/';
}

// A relationship target relative to the part that names it, as a zip entry name.
std::string resolvePart(std::string_view source, std::string_view target)
{
    std::string path;
    // A leading slash means the target counts from the package root; otherwise it counts from the
    // folder of the source. From "xl/workbook.xml", "sheets/a.xml" gives "xl/sheets/a.xml" and
    // "../b.xml" gives "b.xml".
    if (!target.empty() && target[0] == '/') {
        path = std::string(target.substr(1));
    } else {
        size_t slash = source.rfind('/');
        path = (slash == std::string_view::npos ? std::string()
                                                : std::string(source.substr(0, slash + 1))) +
               std::string(target);
    }
    std::vector<std::string> parts;
    size_t i = 0;
    // Running while i equals the size is harmless: it yields one empty segment, which is dropped
    // like those of doubled slashes. The last round sets i past the size and ends the loop.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string seg = path.substr(i, j - i);
        if (seg == "..") {
            // A ".." at the root has nothing to remove and is ignored, so the result never climbs
            // above the package.
            if (!parts.empty())
                parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// The relationships of a part sit in a _rels folder beside it: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels".
std::string relsPartOf(std::string_view part)
{
    size_t slash = part.rfind('/');
    if (slash == std::string_view::npos)
        return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) +
           ".rels";
}

bool readRels(std::string_view xml, std::vector<Rel> &out, std::string *detail)
{
    XmlReader x(xml);
    XmlReader::Event e;
    while (x.next(e, detail)) {
        // External targets are not entries of this archive, so they must not reach resolvePart.
        if (e == XmlReader::Start && x.name() == "Relationship" &&
            x.attrOr("TargetMode") != "External")
            out.push_back({std::string(x.attrOr("Id")), std::string(x.attrOr("Type")),
                           std::string(x.attrOr("Target"))});
    }
    // next() returns false both at the end and on an error; failed() tells the two apart.
    return !x.failed();
}

// Any part may inflate to this much: generous for real workbooks (XML rarely
// deflates past 20:1), fatal for zip bombs, and never more than 256 MiB
// whatever the file's size, so a padded file cannot open a budget of
// gigabytes.
size_t partLimit(size_t fileSize)
{
    size_t limit = std::max<size_t>(size_t(32) << 20, fileSize * 100);
    return std::min<size_t>(limit, size_t(256) << 20);
}

std::string notUtf8(const std::string &part, size_t at)
{
    return "part " + part + " is not valid UTF-8 at byte " + std::to_string(at) +
           " (text written in another encoding)";
}

// A part inflated a window at a time and checked as UTF-8 on the way. A
// character cut by the end of a window is checked with the next one, so the
// verdict and its offset are those of the whole part. As for a part read
// whole, a fault of the inflating outranks one of the text, which outranks
// one of the XML: drain() reads on past where the XML reader stopped.
class PartSource : public XmlSource
{
public:
    explicit PartSource(std::string part) : part_(std::move(part)) {}
    ZipStream zip;

    // The bytes go straight to the reader's window; the last few, when they
    // may be a character cut short, are checked with the next ones. The
    // reader cannot take them before: no token ends inside a character.
    bool more(std::string &out, size_t n) override
    {
        if (failed())
            return false;
        size_t from = out.size() - std::min(unchecked_, out.size());
        if (!zip.more(out, n)) {
            error_ = zip.error();
            return false;
        }
        std::string_view fresh = std::string_view(out).substr(from);
        size_t cut = zip.done() ? fresh.size() : completeUpTo(fresh);
        if (size_t at = firstNonUtf8(fresh.substr(0, cut)); at != std::string::npos) {
            utf8Error_ = notUtf8(part_, checked_ + at);
            return false;
        }
        unchecked_ = fresh.size() - cut;
        tail_.assign(fresh.substr(cut));
        checked_ += cut;
        return true;
    }
    bool done() const override { return zip.done(); }

    void drain()
    {
        std::string sink;
        while (error_.empty() && !zip.done()) {
            sink = tail_;
            if (!zip.more(sink, size_t(1) << 20)) {
                error_ = zip.error();
                break;
            }
            if (utf8Error_.empty()) {
                std::string_view fresh = sink;
                size_t cut = zip.done() ? fresh.size() : completeUpTo(fresh);
                if (size_t at = firstNonUtf8(fresh.substr(0, cut)); at != std::string::npos)
                    utf8Error_ = notUtf8(part_, checked_ + at);
                tail_.assign(fresh.substr(cut));
                checked_ += cut;
            }
        }
        if (error_.empty())
            error_ = utf8Error_;
    }
    // An inflate or UTF-8 fault (the one to tell), after drain() or once more() failed.
    bool failed() const { return !error_.empty() || !utf8Error_.empty(); }
    const std::string &error() const { return error_.empty() ? utf8Error_ : error_; }

private:
    // Up to the start of a last character whose bytes are not all there yet.
    static size_t completeUpTo(std::string_view s)
    {
        for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
            auto b = static_cast<uint8_t>(s[s.size() - back]);
            if (b < 0x80)
                break;
            if (b >= 0xC0) {
                size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                return len > back ? s.size() - back : s.size();
            }
        }
        return s.size();
    }

    std::string part_, error_, utf8Error_;
    size_t checked_ = 0;   // bytes found to be UTF-8
    size_t unchecked_ = 0; // bytes handed over since, at the end of the reader's window
    std::string tail_;     // a copy of them, for drain()
};

// A sheet as the workbook part lists it, held until its relationship can be resolved. The
// visibility is 0 for shown, 1 for hidden and 2 for very hidden.
struct SheetRef {
    std::string name, relId;
    uint8_t visibility = 0;
};

} // namespace

bool looksLikeZip(std::span<const uint8_t> d)
{
    return d.size() >= 4 && d[0] == 'P' && d[1] == 'K' &&
           ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6));
}

LoadStatus readPackage(std::span<const uint8_t> data, Workbook &wb, std::string *detail,
                       size_t streamAbove, size_t window)
{
    ZipArchive zip;
    if (!zip.open(data, detail))
        return LoadStatus::NotWorkbook;
    const size_t limit = partLimit(data.size());
    std::string where, xml;
    auto readPart = [&](const std::string &name, std::string &out) {
        where = name;
        const ZipEntry *e = zip.find(name);
        if (!e) {
            if (detail)
                *detail = "part " + name + " is missing";
            return false;
        }
        if (!zip.read(*e, out, limit, detail))
            return false;
        // XML text is UTF-8 here (no part declares anything else); text in
        // another encoding, such as GBK from a home-made exporter, would
        // reach the cells as garbage, so the part is refused instead.
        if (size_t at = firstNonUtf8(out); at != std::string::npos) {
            if (detail)
                *detail = notUtf8(name, at);
            return false;
        }
        return true;
    };
    // A part for one of the big readers: whole when small, else streamed.
    // sourceFault tells a fault of the inflating or the text (so nothing of
    // the part was read, as far as the caller shows) from one of the XML.
    bool sourceFault = false;
    auto readBig = [&](const std::string &name, auto &&parse) {
        sourceFault = false;
        const ZipEntry *e = zip.find(name);
        if (!e || e->size <= streamAbove) {
            if (!readPart(name, xml)) {
                sourceFault = true;
                return false;
            }
            XmlReader x(xml);
            return parse(x, xml.size());
        }
        where = name;
        PartSource src(name);
        if (!zip.stream(*e, src.zip, limit, detail)) {
            sourceFault = true;
            return false;
        }
        XmlReader x(src, window);
        bool ok = parse(x, size_t(e->size));
        if (!ok) {
            src.drain();
            if (src.failed()) {
                sourceFault = true;
                if (detail)
                    *detail = src.error();
            }
        }
        return ok;
    };
    auto broken = [&](const std::string &part) {
        if (detail && detail->find(part) == std::string::npos)
            *detail = part + ": " + *detail;
        return LoadStatus::BrokenMidway;
    };

    // ---- is this a workbook package at all? --------------------------------
    std::vector<Rel> rels;
    if (!readPart("_rels/.rels", xml) || !readRels(xml, rels, detail))
        return LoadStatus::NotWorkbook;
    std::string workbookPart;
    for (const Rel &r : rels)
        if (typeIs(r.type, "officeDocument"))
            workbookPart = resolvePart("", r.target);
    if (workbookPart.empty()) {
        if (detail)
            *detail = "the package names no office document";
        return LoadStatus::NotWorkbook;
    }
    if (!zip.find(workbookPart)) {
        if (detail)
            *detail = "workbook part " + workbookPart + " is missing";
        return LoadStatus::NotWorkbook;
    }
    std::string workbookXml;
    if (!readPart(workbookPart, workbookXml))
        return LoadStatus::NotWorkbook;
    {
        XmlReader peek(workbookXml);
        XmlReader::Event e;
        do
            e = peek.next();
        while (e == XmlReader::Text);
        if (e != XmlReader::Start || peek.name() != "workbook") {
            if (detail)
                *detail = workbookPart + " is not a workbook (a package of another kind)";
            return LoadStatus::NotWorkbook;
        }
    }

    // ---- from here on the workbook is replaced -----------------------------
    clearWorkbook(wb);
    std::vector<SheetRef> sheetRefs;
    {
        XmlReader x(workbookXml);
        XmlReader::Event e;
        while (x.next(e, detail)) {
            if (e != XmlReader::Start)
                continue;
            if (x.name() == "workbookPr") {
                std::string_view d = x.attrOr("date1904");
                wb.date1904 = d == "1" || d == "true";
            } else if (x.name() == "sheet" && x.depth() == 3) {
                SheetRef s;
                s.name = std::string(x.attrOr("name"));
                s.relId = std::string(x.attrOr("id"));
                std::string_view state = x.attrOr("state");
                s.visibility = state == "hidden" ? 1 : state == "veryHidden" ? 2 : 0;
                sheetRefs.push_back(std::move(s));
            }
        }
        if (x.failed())
            return broken(workbookPart);
    }
    // Each sheet gets an EXTERNSHEET entry, so formulas naming another sheet
    // can be saved as 3-D references.
    if (!sheetRefs.empty() && sheetRefs.size() <= 0xFFFF) {
        SupBook self;
        self.internal = true;
        wb.supBooks.push_back(self);
        for (size_t i = 0; i < sheetRefs.size(); ++i)
            wb.externSheets.push_back({0, uint16_t(i), uint16_t(i)});
    }
    std::vector<Rel> wbRels;
    if (zip.find(relsPartOf(workbookPart))) {
        if (!readPart(relsPartOf(workbookPart), xml) || !readRels(xml, wbRels, detail))
            return broken(relsPartOf(workbookPart));
    }
    auto target = [&](std::string_view type) -> std::string {
        for (const Rel &r : wbRels)
            if (typeIs(r.type, type))
                return resolvePart(workbookPart, r.target);
        return {};
    };

    ThemeColors theme;
    theme.fill(-1);
    bool hasTheme = false;
    if (std::string part = target("theme"); !part.empty() && zip.find(part)) {
        if (!readPart(part, xml) || !readTheme(xml, theme, detail))
            return broken(part);
        hasTheme = true;
    }
    uint32_t xfCount = 1;
    if (std::string part = target("styles"); !part.empty()) {
        if (!readPart(part, xml) ||
            !readStyles(xml, hasTheme ? &theme : nullptr, wb, xfCount, detail))
            return broken(part);
    }
    std::vector<uint32_t> strings;
    bool hasStrings = false;
    if (std::string part = target("sharedStrings"); !part.empty()) {
        if (!readBig(part, [&](XmlReader &x, size_t size) {
                return readSharedStrings(x, size, wb, strings, detail);
            }))
            return broken(part);
        hasStrings = true;
    }
    SheetInputs in;
    in.sharedStrings = hasStrings ? &strings : nullptr;
    in.xfCount = xfCount;
    for (const SheetRef &s : sheetRefs) {
        std::string part;
        for (const Rel &r : wbRels)
            if (r.id == s.relId)
                part = resolvePart(workbookPart, r.target);
        if (part.empty()) {
            if (detail)
                *detail = "sheet " + s.name + ": relationship " + s.relId + " is missing";
            return LoadStatus::BrokenMidway;
        }
        Sheet &sh = addSheet(wb, s.name);
        sh.visibility = s.visibility;
        if (!readBig(part, [&](XmlReader &x, size_t size) {
                return readSheet(x, size, in, wb, sh, detail);
            })) {
            // A part that does not inflate or is no UTF-8 gives no cells at
            // all, even when it is found out only after some were read.
            if (sourceFault) {
                Sheet empty;
                empty.name = sh.name;
                empty.visibility = sh.visibility;
                sh = std::move(empty);
            }
            return broken(part);
        }
    }
    return LoadStatus::Ok;
}

} // namespace tabulix::xlsx
