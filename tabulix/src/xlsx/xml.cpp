/*
 * Turns XML bytes into start, end and text events, and decodes character references and _xHHHH_
 * escapes. next() gives out a pending End or calls token(), which scans from pos_ and passes tags
 * to startTag() or endTag(); the names of open elements form a stack that end tags are checked
 * against. For a streamed document doc_ is a view of window_: a token that runs off its end sets
 * retry_, and next() scans it again after refill(). Names, plain text and raw attribute values are
 * views into that window, so they must be used or copied before a later call refills it.
 */
#include "xlsx/xml.h"

#include <algorithm>
#include <cstring>

#include "io/utf.h"

namespace tabulix::xlsx
{

namespace
{

// Names are short: a plain loop beats a library search per tag.
std::string_view localOf(std::string_view q)
{
    // Cuts at the first colon: "r:id" gives "id", and a name without a colon comes back whole.
    for (size_t i = 0; i < q.size(); ++i)
        if (q[i] == ':')
            return q.substr(i + 1);
    return q;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

XmlReader::XmlReader(std::string_view doc, size_t maxDepth) : doc_(doc), maxDepth_(maxDepth)
{
    // A UTF-8 byte-order mark may precede the declaration.
    if (doc_.size() >= 3 && doc_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;
}

// The floor of 16 keeps the quarter-window test in next() and rest() at 4 bytes or more, and lets
// the first fill ask for enough to see a byte-order mark.
XmlReader::XmlReader(XmlSource &src, size_t window, size_t maxDepth)
    : maxDepth_(maxDepth), src_(&src), windowSize_(std::max<size_t>(window, 16))
{
    refill(windowSize_);
    if (doc_.size() >= 3 && doc_.substr(0, 3) == "\xEF\xBB\xBF")
        pos_ = 3;
}

// Moves the window forward without changing offset(): with base_ 1000 and pos_ 300 it ends at
// base_ 1300 and pos_ 0. Every view into the old window is invalid afterwards.
void XmlReader::refill(size_t want)
{
    window_.erase(0, pos_);
    base_ += pos_;
    pos_ = 0;
    // more() may append less than asked, hence the loop. A failure sets sourceFailed_, which makes
    // canGrow() false and ends it.
    while (window_.size() < want && canGrow())
        if (!src_->more(window_, want - window_.size()))
            sourceFailed_ = true;
    // The string may have moved or changed size, so the view has to be taken again.
    doc_ = window_;
}

std::string_view XmlReader::rest()
{
    if (pendingEnd_ || !error_.empty())
        return {};
    // With a document in memory windowSize_ is 0, so this test is false and nothing is refilled.
    // The view returned may stop in the middle of a token.
    if (doc_.size() - pos_ < windowSize_ / 4 && canGrow())
        refill(windowSize_);
    return doc_.substr(pos_);
}

bool XmlReader::enterRaw(size_t n, std::string_view qname)
{
    // The root is refused here because only startTag() sets seenRoot_. local_ and attrs_ are left
    // as they were.
    if (starts_.size() >= maxDepth_ || starts_.empty())
        return false;
    push(qname);
    pos_ += n;
    return true;
}

void XmlReader::push(std::string_view qname)
{
    // Keeps where the name begins, not a view: with worksheet and sheetData open, names_ is
    // "worksheetsheetData" and starts_ is 0, 9. pop() cuts names_ back to 9.
    starts_.push_back(static_cast<uint32_t>(names_.size()));
    names_.append(qname);
}

void XmlReader::pop()
{
    names_.resize(starts_.back());
    starts_.pop_back();
}

XmlReader::Event XmlReader::fail(std::string what)
{
    // Cut off by the end of the window, or wrong whatever follows: only
    // the whole rest of the document tells.
    if (canGrow()) {
        retry_ = true;
        return Error;
    }
    // The first message stays, and next() returns Error from then on. The offset is built into the
    // message before pos_ jumps to the end.
    if (error_.empty())
        error_ = sourceFailed_ ? std::string("the part could not be read")
                               : what + " at byte " + std::to_string(base_ + pos_);
    pos_ = doc_.size();
    return Error;
}

bool XmlReader::decode(std::string_view raw, std::string &out)
{
    out.clear();
    out.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        size_t semi = raw.find(';', amp);
        // The longest plain reference, "&#x10FFFF;", has its semicolon 9 bytes after the
        // ampersand; 12 leaves room for a few leading zeros and stops a stray ampersand from
        // pairing with a distant semicolon.
        if (semi == std::string_view::npos || semi - amp > 12)
            return false;
        std::string_view ent = raw.substr(amp + 1, semi - amp - 1);
        if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "amp")
            out += '&';
        else if (ent == "quot")
            out += '"';
        else if (ent == "apos")
            out += '\'';
        else if (ent.size() >= 2 && ent[0] == '#') {
            uint32_t cp = 0;
            bool hex = ent[1] == 'x';
            std::string_view digits = ent.substr(hex ? 2 : 1);
            if (digits.empty())
                return false;
            for (char c : digits) {
                int d = hex ? hexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                if (d < 0)
                    return false;
                cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
                // Checked after each digit, so cp is at most 0x10FFFF before the next
                // multiplication and cannot overflow 32 bits.
                if (cp > 0x10FFFF)
                    return false;
            }
            // Each reference must be a character by itself, so a surrogate pair written as two
            // references is refused too.
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            appendUtf8(out, cp);
        } else {
            return false; // no DTD, so no other entity exists
        }
        i = semi + 1;
    }
    return true;
}

XmlReader::Event XmlReader::next()
{
    if (!error_.empty())
        return Error;
    // An empty element such as <c/> gives Start and then this End. The pop waits until now so that
    // depth() counts the element during its Start; local_ still names it, as nothing refills in
    // between.
    if (pendingEnd_) {
        pendingEnd_ = false;
        pop();
        return End;
    }
    for (;;) {
        if (src_) {
            if (sourceFailed_)
                return fail({});
            // Topping up between tokens, below 64 KiB for the default 256 KiB window, means that
            // few tokens are cut and scanned twice.
            if (doc_.size() - pos_ < windowSize_ / 4 && canGrow())
                refill(windowSize_);
        }
        Event e = token();
        if (!retry_)
            return e;
        // The token needs more than the window holds: read it again with
        // at least twice as much.
        retry_ = false;
        // The failed attempt may have moved pos_, as text does before it is decoded, so go back to
        // the token's first byte.
        pos_ = tokenAt_;
        // With a 262144-byte window and a cut token of 200000 bytes this asks for 400000. Doubling
        // keeps the number of rescans of a long token small.
        refill(std::max(windowSize_, 2 * (doc_.size() - pos_)));
    }
}

// One token from pos_; markup that makes no event (declarations,
// comments, blanks outside the root) is passed over.
XmlReader::Event XmlReader::token()
{
    for (;;) {
        // Set again on each round, so comments and instructions already passed are not rescanned
        // on a retry.
        tokenAt_ = pos_;
        if (pos_ >= doc_.size()) {
            if (canGrow()) {
                retry_ = true;
                return Error;
            }
            // Needed when the root is already closed: a source that broke off there would
            // otherwise look like a normal Done.
            if (sourceFailed_)
                return fail({});
            if (!starts_.empty())
                return fail("document ends inside <" + std::string(top()) + ">");
            if (!seenRoot_)
                return fail("no root element");
            return Done;
        }
        if (doc_[pos_] != '<') {
            size_t lt = doc_.find('<', pos_);
            // Text cut by the window is retried, not delivered in pieces, so a run up to the next
            // tag is one event. At the real end of the document the run takes all that is left.
            if (lt == std::string_view::npos) {
                if (canGrow()) {
                    retry_ = true;
                    return Error;
                }
                lt = doc_.size();
            }
            std::string_view raw = doc_.substr(pos_, lt - pos_);
            pos_ = lt;
            if (starts_.empty()) {
                for (char c : raw)
                    if (!isXmlSpace(c))
                        return fail("text outside the root element");
                continue;
            }
            if (raw.find('&') == std::string_view::npos) {
                text_ = raw;
            } else {
                if (!decode(raw, textBuf_))
                    return fail("unknown entity or bad character reference");
                text_ = textBuf_;
            }
            return Text;
        }
        // Most tags are plain start or end tags: the second byte tells.
        if (pos_ + 1 < doc_.size() && doc_[pos_ + 1] != '?' && doc_[pos_ + 1] != '!')
            return doc_[pos_ + 1] == '/' ? endTag() : startTag();
        std::string_view rest = doc_.substr(pos_);
        if (rest.starts_with("<?")) {
            size_t e = doc_.find("?>", pos_ + 2);
            if (e == std::string_view::npos)
                return fail("unterminated processing instruction");
            pos_ = e + 2;
            continue;
        }
        if (rest.starts_with("<!--")) {
            // The search starts after the opening four bytes, so the hyphens of "<!-->" cannot
            // also close the comment.
            size_t e = doc_.find("-->", pos_ + 4);
            if (e == std::string_view::npos)
                return fail("unterminated comment");
            pos_ = e + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            if (starts_.empty())
                return fail("CDATA outside the root element");
            size_t e = doc_.find("]]>", pos_ + 9);
            if (e == std::string_view::npos)
                return fail("unterminated CDATA section");
            // CDATA is taken literally: "&amp;" inside it stays five characters. It is an event of
            // its own, so an element's text may come as several Text events.
            text_ = doc_.substr(pos_ + 9, e - pos_ - 9);
            pos_ = e + 3;
            return Text;
        }
        // A cut "<!" might still become a comment or CDATA.
        if (rest.size() < 9 && canGrow()) {
            retry_ = true;
            return Error;
        }
        if (rest.starts_with("<!"))
            return fail("DTDs and entity declarations are not accepted");
        if (rest.starts_with("</"))
            return endTag();
        return startTag();
    }
}

bool XmlReader::next(Event &e, std::string *detail)
{
    e = next();
    if (e == Error && detail)
        *detail = error_;
    return e != Done && e != Error;
}

// pos_, the name stack and seenRoot_ change only once the closing '>' is found, so a cut or bad
// tag leaves them as they were for the retry.
XmlReader::Event XmlReader::startTag()
{
    size_t p = pos_ + 1;
    size_t nameStart = p;
    while (p < doc_.size() && !endsXmlName(doc_[p]))
        ++p;
    if (p == nameStart || p >= doc_.size())
        return fail("bad start tag");
    std::string_view qname = doc_.substr(nameStart, p - nameStart);
    if (starts_.empty() && seenRoot_)
        return fail("a second root element");
    // With a cap of 256, the 257th nested element fails.
    if (starts_.size() >= maxDepth_)
        return fail("elements nested deeper than " + std::to_string(maxDepth_));
    attrs_.clear();
    size_t used = 0;
    for (;;) {
        while (p < doc_.size() && isXmlSpace(doc_[p]))
            ++p;
        if (p >= doc_.size())
            return fail("unterminated start tag <" + std::string(qname) + ">");
        char c = doc_[p];
        if (c == '>' || c == '/') {
            bool empty = c == '/';
            if (empty && (p + 1 >= doc_.size() || doc_[p + 1] != '>'))
                return fail("bad empty-element tag");
            pos_ = p + (empty ? 2 : 1);
            push(qname);
            seenRoot_ = true;
            local_ = localOf(qname);
            pendingEnd_ = empty;
            return Start;
        }
        size_t an = p;
        while (p < doc_.size() && !endsXmlName(doc_[p]))
            ++p;
        std::string_view aname = doc_.substr(an, p - an);
        while (p < doc_.size() && isXmlSpace(doc_[p]))
            ++p;
        if (aname.empty() || p >= doc_.size() || doc_[p] != '=')
            return fail("bad attribute");
        ++p;
        while (p < doc_.size() && isXmlSpace(doc_[p]))
            ++p;
        if (p >= doc_.size() || (doc_[p] != '"' && doc_[p] != '\''))
            return fail("unquoted attribute value");
        char q = doc_[p++];
        // Values are short (a reference, a style index): one pass finds the
        // closing quote and notes what needs a second look.
        size_t close = p;
        bool hasLt = false, hasAmp = false;
        while (close < doc_.size() && doc_[close] != q) {
            hasLt |= doc_[close] == '<';
            hasAmp |= doc_[close] == '&';
            ++close;
        }
        if (close >= doc_.size())
            return fail("unterminated attribute value");
        Attr a;
        a.local = localOf(aname);
        a.value = doc_.substr(p, close - p);
        if (hasLt)
            return fail("'<' in an attribute value");
        if (hasAmp) {
            // Slots of decoded_ are reused from tag to tag. The attribute keeps index + 1, not a
            // view, because growing the vector can move its strings: the second value decoded in a
            // tag goes to slot 1 and gets storage 2.
            if (decoded_.size() <= used)
                decoded_.emplace_back();
            if (!decode(a.value, decoded_[used]))
                return fail("unknown entity in an attribute");
            a.storage = ++used;
        }
        attrs_.push_back(a);
        p = close + 1;
    }
}

XmlReader::Event XmlReader::endTag()
{
    size_t p = pos_ + 2;
    size_t gt = p;
    while (gt < doc_.size() && doc_[gt] != '>')
        ++gt;
    if (gt >= doc_.size())
        return fail("unterminated end tag");
    std::string_view qname = doc_.substr(p, gt - p);
    while (!qname.empty() && isXmlSpace(qname.back()))
        qname.remove_suffix(1);
    // Compares the qualified name, prefix included, with trailing blanks removed, so "</row >"
    // closes row. The empty test comes first because top() needs an open element.
    if (starts_.empty() || top() != qname)
        return fail("</" + std::string(qname) + "> does not close " +
                    (starts_.empty() ? std::string("any element") : "<" + std::string(top()) + ">"));
    pos_ = gt + 1;
    local_ = localOf(qname);
    pop();
    return End;
}

bool XmlReader::attr(std::string_view local, std::string_view &out) const
{
    // The first match in tag order wins when two attributes share a local name, such as id and
    // r:id.
    for (const Attr &a : attrs_)
        if (a.local == local) {
            out = a.storage ? std::string_view(decoded_[a.storage - 1]) : a.value;
            return true;
        }
    return false;
}

std::string_view XmlReader::attrOr(std::string_view local, std::string_view fallback) const
{
    std::string_view v;
    // The fallback stands for a missing attribute only; one that is present but empty gives an
    // empty value.
    return attr(local, v) ? v : fallback;
}

bool XmlReader::skipElement()
{
    // Needs an open element. For a Start at depth 2 the target is 1: children raise and lower the
    // depth above it, and only the element's own End reaches it.
    size_t target = depth() - 1;
    while (depth() > target || pendingEnd_) {
        Event e = next();
        if (e == Error || e == Done)
            return false;
    }
    return true;
}

bool XmlReader::readText(std::string &out)
{
    out.clear();
    size_t target = depth() - 1;
    while (depth() > target || pendingEnd_) {
        Event e = next();
        if (e == Error || e == Done)
            return false;
        if (e == Text)
            out.append(text_);
    }
    return true;
}

std::string decodeEscapes(std::string_view s)
{
    if (s.find("_x") == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    uint32_t high = 0; // a pending high surrogate
    // A high surrogate not followed directly by an escaped low one becomes U+FFFD. This runs
    // before other output so that the replacement lands in its place.
    auto flushHigh = [&] {
        if (high)
            appendUtf8(out, 0xFFFD);
        high = 0;
    };
    size_t i = 0;
    while (i < s.size()) {
        // An escape is exactly seven bytes, such as _x000D_. If the four digits are not hex, the
        // underscore is copied as plain text and scanning goes on at the next byte.
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            uint32_t unit = 0;
            bool ok = true;
            for (size_t k = 2; k < 6 && ok; ++k) {
                int d = hexValue(s[i + k]);
                ok = d >= 0;
                unit = unit * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
            }
            if (ok) {
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    flushHigh();
                    high = unit;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    // _xD83D__xDE00_ gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    if (high)
                        appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                    else
                        appendUtf8(out, 0xFFFD);
                    high = 0;
                } else {
                    flushHigh();
                    appendUtf8(out, unit);
                }
                // Output is not scanned again, so "_x005F_x000D_" yields the literal text
                // "_x000D_": the first escape becomes an underscore and the rest is copied.
                i += 7;
                continue;
            }
        }
        flushHigh();
        out += s[i++];
    }
    // The text may end on a high surrogate that is still waiting for its partner.
    flushHigh();
    return out;
}

} // namespace tabulix::xlsx
