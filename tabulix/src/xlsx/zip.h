// Reading the parts of a zip package (the container of .xlsx files): the
// central directory, and one entry at a time inflated into memory with a cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabulix::xlsx
{

struct ZipEntry {
    std::string name;
    uint16_t method = 0; // 0 stored, 8 deflated
    uint16_t flags = 0;
    // 64-bit for zip64 packages; the part limit bounds what is ever held.
    uint64_t compressedSize = 0;
    uint64_t size = 0; // uncompressed, as declared
    uint64_t localOffset = 0;
};

// One entry inflated a piece at a time, with the checks of ZipArchive::read:
// nothing past the declared size is ever produced, and the end tells data
// that stops early or goes on from data of the declared size.
class ZipStream
{
public:
    ZipStream() = default;
    ZipStream(const ZipStream &) = delete;
    ZipStream &operator=(const ZipStream &) = delete;
    ~ZipStream();
    // Appends at most n more bytes to out (at least one unless done());
    // false, with error(), when the entry turns out broken.
    bool more(std::string &out, size_t n);
    bool done() const { return done_; }
    const std::string &error() const { return error_; }

private:
    friend class ZipArchive;
    bool finish(int rc);
    std::span<const uint8_t> data_;
    uint64_t size_ = 0, produced_ = 0;
    bool stored_ = false, done_ = false;
    std::string where_, error_;
    struct Inflater;
    Inflater *z_ = nullptr;
};

class ZipArchive
{
public:
    // Finds the end record and reads the central directory. Entries are read
    // as far as they really are there, whatever count the end record claims.
    // Zip64 packages (end record pointing to a zip64 end record, entries with
    // their sizes and offset in a zip64 extra field) are read as well.
    bool open(std::span<const uint8_t> file, std::string *detail);
    // Exact name lookup; part names in a package are case-insensitive, so a
    // second pass ignores ASCII case.
    const ZipEntry *find(std::string_view name) const;
    // Inflates an entry into out. Fails (with detail) for an unsupported
    // method, a declared size over limit, data that ends early, or data that
    // inflates to another size than declared: nothing beyond
    // min(declared, limit) is ever held.
    bool read(const ZipEntry &e, std::string &out, size_t limit, std::string *detail) const;
    // The same entry as a stream; false (with detail) for what read() refuses
    // before inflating anything.
    bool stream(const ZipEntry &e, ZipStream &s, size_t limit, std::string *detail) const;
    const std::vector<ZipEntry> &entries() const { return entries_; }

private:
    bool locate(const ZipEntry &e, size_t limit, std::span<const uint8_t> &data,
                std::string *detail) const;
    std::span<const uint8_t> file_;
    std::vector<ZipEntry> entries_;
};

} // namespace tabulix::xlsx
