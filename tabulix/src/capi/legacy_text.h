// Texts cross the C interface in the legacy code page: GB18030 here, the
// system ANSI code page on Windows. Inside the library everything is UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tabulix
{
class StringPool;
}

namespace tabulix::capi
{

// Appends the legacy-code-page form of utf8 to out. Characters the code page
// cannot hold become '?'; bytes that are not valid UTF-8 become U+FFFD.
void appendLegacy(std::string_view utf8, std::string &out);
std::string toLegacy(std::string_view utf8);
// Turns a UTF-8 text into its legacy form where it stands; ASCII is left as it is.
void makeLegacy(std::string &text);

// The legacy form of the texts of a workbook's string pool, kept from the
// second read of a text on: a bank's answer options are read thousands of
// times, while keeping every question's text would cost as much memory again.
// A returned text stays valid until the cache is next asked for a text or
// released, never for less: the C interface promises callers their text
// until the next call that returns text.
class LegacyTextCache
{
public:
    const char *get(const StringPool &pool, uint32_t index);
    // Frees what a pool that is being cleared or replaced had cached, except
    // the block holding the text returned last.
    void release();

private:
    void reset();
    char *room(size_t bytes);

    static const char kReadOnce[1];
    uint64_t stamp_ = 0;
    // By pool index: null until read, kReadOnce after the first read, then the kept text.
    std::vector<const char *> texts_;
    std::string once_; // room for the text of a first read, which ends at its own terminator
    struct FreeBlock {
        void operator()(char *p) const;
    };
    struct Block {
        std::unique_ptr<char, FreeBlock> data;
        size_t size;
    };
    std::vector<Block> blocks_;
    char *free_ = nullptr; // room left in the last block
    size_t left_ = 0;
    size_t kept_ = 0; // bytes of all blocks
    const char *last_ = nullptr;
};

// UTF-8 form of a legacy-code-page text; null reads as empty. Bytes that are
// not valid in the code page become U+FFFD.
std::string fromLegacy(const char *text);

// Path for the C runtime's file functions: UTF-8 on POSIX, unchanged ANSI on
// Windows (where the caller's ANSI path is what fopen expects).
std::string nativePath(const char *legacyPath);

} // namespace tabulix::capi
