// A small pull scanner for the XML of SpreadsheetML parts: start tags with
// their attributes, end tags and text, one event at a time over a buffer.
// Deliberately not a full XML parser: no DTD (a DOCTYPE is an error, so no
// entity can expand), only the five predefined entities and character
// references, element depth capped and tracked on the heap, and tags must nest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tabulix::xlsx
{

// XML's white space, and the bytes that end a name in a tag.
inline bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
inline bool endsXmlName(char c)
{
    return isXmlSpace(c) || c == '>' || c == '/' || c == '=';
}

// Where a document read piece by piece comes from.
class XmlSource
{
public:
    virtual ~XmlSource() = default;
    // Appends at most n more bytes (at least one unless done()) to out;
    // false when the bytes cannot be had, which ends the reading.
    virtual bool more(std::string &out, size_t n) = 0;
    virtual bool done() const = 0;
};

class XmlReader
{
public:
    enum Event { Start, End, Text, Done, Error };

    explicit XmlReader(std::string_view doc, size_t maxDepth = 256);
    // The document comes from src a window at a time: only the unread part
    // of the window is kept, and a token cut off at its end is read again
    // once more has come, so every event, error and offset is the same as
    // for the whole document in memory.
    explicit XmlReader(XmlSource &src, size_t window = size_t(256) << 10, size_t maxDepth = 256);

    Event next();
    // For a loop over a whole part: the next event into e and true, or false
    // at the end of the document or on an error (failed() tells which); an
    // error's message is also copied into *detail when detail is given.
    bool next(Event &e, std::string *detail);
    bool failed() const { return !error_.empty(); }
    // Local name (prefix dropped) of the current start or end tag.
    std::string_view name() const { return local_; }
    // Elements open, counting the current start tag; after an End, the
    // depth of its parent.
    size_t depth() const { return starts_.size(); }
    // Decoded attribute of the current start tag, by local name.
    bool attr(std::string_view local, std::string_view &out) const;
    std::string_view attrOr(std::string_view local, std::string_view fallback = {}) const;
    // Decoded text of a Text event (character data or CDATA).
    std::string_view text() const { return text_; }
    // After a Start: consumes everything up to and including its End.
    bool skipElement();
    // After a Start: the concatenated text of the element and its
    // descendants, consuming up to its End.
    bool readText(std::string &out);
    const std::string &error() const { return error_; }
    size_t offset() const { return base_ + pos_; }
    // The source failed (the reading ended with an error for that reason).
    bool sourceFailed() const { return sourceFailed_; }

    // For the part readers' quick paths: the unread rest of what is held, at
    // a point between two tokens (empty while an End is pending or after an
    // error), and stepping over bytes the caller has read itself. Those bytes
    // must hold whole elements only, so the open elements stay as they are.
    // A streamed document is topped up first when little is left.
    std::string_view rest();
    void skipRaw(size_t n) { pos_ += n; }
    // Steps over a start tag of n bytes the caller has read and opens its
    // element (false past the depth cap, nothing done); closes the innermost
    // element over its end tag of n bytes.
    bool enterRaw(size_t n, std::string_view qname);
    void leaveRaw(size_t n)
    {
        pop();
        pos_ += n;
    }
    bool innermostIs(std::string_view qname) const { return !starts_.empty() && top() == qname; }

private:
    Event fail(std::string what);
    Event token();
    bool decode(std::string_view raw, std::string &out);
    Event startTag();
    Event endTag();
    // More of a streamed document can still come.
    bool canGrow() const { return src_ && !sourceFailed_ && !src_->done(); }
    // Drops what has been read and tops the window up to want unread bytes.
    void refill(size_t want);
    void push(std::string_view qname);
    void pop();
    std::string_view top() const { return std::string_view(names_).substr(starts_.back()); }

    struct Attr {
        std::string_view local;
        std::string_view value; // raw, or decoded in storage
        size_t storage = 0;     // index into decoded_ + 1, or 0
    };

    std::string_view doc_;
    size_t pos_ = 0;
    size_t maxDepth_;
    // Qualified names of the open elements, one after another: they outlive
    // the window they were read from.
    std::string names_;
    std::vector<uint32_t> starts_;
    XmlSource *src_ = nullptr;
    std::string window_;   // a streamed document's unread bytes
    size_t windowSize_ = 0;
    size_t base_ = 0;      // bytes of the document dropped before the window
    bool retry_ = false;   // the token ran past the window: read it again with more
    size_t tokenAt_ = 0;   // where the token being read began
    bool sourceFailed_ = false;
    std::string_view local_;
    std::vector<Attr> attrs_;
    std::vector<std::string> decoded_;
    std::string textBuf_;
    std::string_view text_;
    bool pendingEnd_ = false;
    bool seenRoot_ = false;
    std::string error_;
};

// Decodes the _xHHHH_ escapes of SpreadsheetML texts in one pass, left to
// right; pairs of escaped surrogates join into one character.
std::string decodeEscapes(std::string_view s);

} // namespace tabulix::xlsx
