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

class XmlReader
{
public:
    enum Event { Start, End, Text, Done, Error };

    explicit XmlReader(std::string_view doc, size_t maxDepth = 256);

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
    size_t depth() const { return stack_.size(); }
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
    size_t offset() const { return pos_; }

    // For the part readers' quick paths: the unread rest of the document at a
    // point between two tokens (empty while an End is pending or after an
    // error), and stepping over bytes the caller has read itself. Those bytes
    // must hold whole elements only, so the open elements stay as they are.
    std::string_view rest() const
    {
        return pendingEnd_ || !error_.empty() ? std::string_view() : doc_.substr(pos_);
    }
    void skipRaw(size_t n) { pos_ += n; }

private:
    Event fail(std::string what);
    bool decode(std::string_view raw, std::string &out);
    Event startTag();
    Event endTag();

    struct Attr {
        std::string_view local;
        std::string_view value; // raw, or decoded in storage
        size_t storage = 0;     // index into decoded_ + 1, or 0
    };

    std::string_view doc_;
    size_t pos_ = 0;
    size_t maxDepth_;
    std::vector<std::string_view> stack_; // qualified names of open elements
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
