#include "xlsx/zip.h"

#include <zlib.h>

#ifdef TABULIX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <memory>

#include "io/cursor.h"

namespace tabulix::xlsx
{

namespace
{

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr size_t kEndSize = 22;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr size_t kEnd64LocatorSize = 20;
constexpr size_t kEnd64Size = 56;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint32_t kSee64 = 0xFFFFFFFF;

bool failWith(std::string *detail, std::string what)
{
    if (detail)
        *detail = std::move(what);
    return false;
}

// Folds ASCII letters only; other bytes, such as those of UTF-8 names, must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

bool ZipArchive::open(std::span<const uint8_t> file, std::string *detail)
{
    file_ = file;
    entries_.clear();
    if (file.size() < kEndSize)
        return failWith(detail, "zip: file too short for an end record");
    // The end record sits in the last 22 + 65535 (comment) bytes.
    size_t lowest = file.size() > kEndSize + 0xFFFF ? file.size() - kEndSize - 0xFFFF : 0;
    size_t at = file.size() - kEndSize;
    bool found = false;
    for (;;) {
        if (readU32(file.data() + at) == kEndSig) {
            found = true;
            break;
        }
        if (at == lowest)
            break;
        --at;
    }
    if (!found)
        return failWith(detail, "zip: no end of central directory record");
    Cursor end(file.subspan(at, kEndSize));
    end.skip(10);
    uint64_t count = end.u16();
    uint64_t cdSize = end.u32();
    uint64_t cdOffset = end.u32();
    // A zip64 package says so with a locator just before the end record,
    // pointing at the zip64 end record that holds the real values.
    if ((count == 0xFFFF || cdSize == kSee64 || cdOffset == kSee64) && at >= kEnd64LocatorSize &&
        readU32(file.data() + at - kEnd64LocatorSize) == kEnd64LocatorSig) {
        Cursor loc(file.subspan(at - kEnd64LocatorSize, kEnd64LocatorSize));
        loc.skip(8);
        uint64_t end64 = loc.u64();
        if (end64 > at - kEnd64LocatorSize || at - kEnd64LocatorSize - end64 < kEnd64Size ||
            readU32(file.data() + end64) != kEnd64Sig)
            return failWith(detail, "zip: the zip64 end record is not where its locator says");
        Cursor e64(file.subspan(size_t(end64), kEnd64Size));
        e64.skip(32);
        count = e64.u64();
        cdSize = e64.u64();
        cdOffset = e64.u64();
        at = size_t(end64); // the directory ends before the zip64 end record
    }
    if (cdOffset > at || cdSize > at - cdOffset)
        return failWith(detail, "zip: central directory at " + std::to_string(cdOffset) + " (" +
                                    std::to_string(cdSize) + " bytes) lies outside the file");
    Cursor cd(file.subspan(size_t(cdOffset), size_t(cdSize)));
    // Never reserve from the claimed count alone: a header takes 46 bytes at least.
    entries_.reserve(std::min<size_t>(count, cdSize / 46));
    for (uint64_t i = 0; i < count; ++i) {
        if (!cd.has(46) || readU32(cd.here()) != kCentralSig)
            break;
        ZipEntry e;
        cd.skip(8);
        e.flags = cd.u16();
        e.method = cd.u16();
        cd.skip(8); // time, date, crc
        e.compressedSize = cd.u32();
        e.size = cd.u32();
        uint16_t nameLen = cd.u16(), extraLen = cd.u16(), commentLen = cd.u16();
        cd.skip(8); // disk, attributes
        e.localOffset = cd.u32();
        auto name = cd.bytes(nameLen);
        auto extra = cd.bytes(extraLen);
        cd.skip(commentLen);
        if (cd.failed())
            break;
        // Values too large for their 32-bit fields are in the zip64 extra
        // field, in this order, each only when its field says so.
        if (e.size == kSee64 || e.compressedSize == kSee64 || e.localOffset == kSee64) {
            Cursor x(extra);
            while (x.has(4)) {
                uint16_t id = x.u16(), len = x.u16();
                Cursor field(x.bytes(len));
                if (x.failed())
                    break;
                if (id != kZip64Extra)
                    continue;
                for (uint64_t *v : {&e.size, &e.compressedSize, &e.localOffset})
                    if (*v == kSee64 && field.has(8))
                        *v = field.u64();
                break;
            }
        }
        e.name.assign(reinterpret_cast<const char *>(name.data()), name.size());
        entries_.push_back(std::move(e));
    }
    if (entries_.empty())
        return failWith(detail, "zip: empty central directory");
    return true;
}

// The exact pass comes first so that, of two names differing only in case, the one asked for is
// found.
const ZipEntry *ZipArchive::find(std::string_view name) const
{
    for (const ZipEntry &e : entries_)
        if (e.name == name)
            return &e;
    for (const ZipEntry &e : entries_)
        if (equalsNoCase(e.name, name))
            return &e;
    return nullptr;
}

bool ZipArchive::locate(const ZipEntry &e, size_t limit, std::span<const uint8_t> &data,
                        std::string *detail) const
{
    const std::string where = "zip entry " + e.name + ": ";
    if (e.method != 0 && e.method != 8)
        return failWith(detail, where + "compression method " + std::to_string(e.method) +
                                    " is not supported");
    if (e.flags & 0x0001)
        return failWith(detail, where + "encrypted");
    if (e.size > limit)
        return failWith(detail, where + "declares " + std::to_string(e.size) +
                                    " bytes, over the limit of " + std::to_string(limit));
    // Offsets and sizes past the file cannot be right (and would not fit a
    // 32-bit size_t).
    if (e.localOffset >= file_.size() || e.compressedSize > file_.size())
        return failWith(detail, where + "lies past the end of the file");
    Cursor local(file_);
    local.seek(size_t(e.localOffset));
    if (!local.has(30) || readU32(local.here()) != kLocalSig)
        return failWith(detail, where + "no local header at " + std::to_string(e.localOffset));
    local.skip(26);
    uint16_t nameLen = local.u16(), extraLen = local.u16();
    local.skip(size_t(nameLen) + extraLen);
    data = local.bytes(size_t(e.compressedSize));
    if (local.failed())
        return failWith(detail, where + "data runs past the end of the file");
    if (e.method == 0 && e.compressedSize != e.size)
        return failWith(detail, where + "stored sizes disagree");
    return true;
}

bool ZipArchive::read(const ZipEntry &e, std::string &out, size_t limit, std::string *detail) const
{
    out.clear();
    const std::string where = "zip entry " + e.name + ": ";
    std::span<const uint8_t> data;
    if (!locate(e, limit, data, detail))
        return false;

    if (e.method == 0) {
        out.assign(reinterpret_cast<const char *>(data.data()), data.size());
        return true;
    }
#ifdef TABULIX_HAVE_LIBDEFLATE
    // One call into a buffer of the declared size, when that size is one real
    // XML can reach from this much data: a part declaring far more than its
    // data could give goes the streaming way below, which never holds more than
    // it has inflated. Anything but an exact fit goes that way too, so a broken
    // part is told apart (corrupt, ends early, another size) as before.
    if (e.size <= std::max<uint64_t>(uint64_t(1) << 20, e.compressedSize * 64)) {
        static thread_local std::unique_ptr<libdeflate_decompressor,
                                            void (*)(libdeflate_decompressor *)>
            d(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        out.resize(size_t(e.size));
        size_t got = 0;
        if (d && libdeflate_deflate_decompress(d.get(), data.data(), data.size(), out.data(),
                                               out.size(), &got) == LIBDEFLATE_SUCCESS &&
            got == e.size)
            return true;
        out.clear();
        out.shrink_to_fit();
    }
#endif
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return failWith(detail, where + "inflate init failed");
    // Grow the buffer as data arrives; the declared size is only an upper
    // bound. XML rarely deflates past 16:1, so most parts need one buffer.
    size_t first = std::max<size_t>(size_t(1) << 20, size_t(e.compressedSize) * 16);
    out.resize(std::min<size_t>(e.size, first) + 1);
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    size_t produced = 0;
    int rc = Z_OK;
    for (;;) {
        if (produced == out.size()) {
            if (produced > e.size)
                break; // already more than declared
            out.resize(std::min<size_t>(size_t(e.size) + 1, out.size() * 2));
        }
        z.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
        rc = inflate(&z, Z_NO_FLUSH);
        produced = out.size() - z.avail_out;
        if (rc == Z_STREAM_END || produced > e.size)
            break;
        if (rc != Z_OK)
            break;
        if (z.avail_in == 0 && z.avail_out != 0)
            break; // input ended early
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != e.size) {
        out.clear();
        if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR)
            return failWith(detail, where + "deflate data is corrupt");
        return failWith(detail, where + "inflates to another size than the declared " +
                                    std::to_string(e.size));
    }
    out.resize(produced);
    return true;
}

struct ZipStream::Inflater {
    z_stream z{};
};

ZipStream::~ZipStream()
{
    if (z_) {
        inflateEnd(&z_->z);
        delete z_;
    }
}

bool ZipArchive::stream(const ZipEntry &e, ZipStream &s, size_t limit, std::string *detail) const
{
    if (!locate(e, limit, s.data_, detail))
        return false;
    s.where_ = "zip entry " + e.name + ": ";
    s.size_ = e.size;
    s.stored_ = e.method == 0;
    s.done_ = s.stored_ && s.size_ == 0;
    if (!s.stored_) {
        s.z_ = new ZipStream::Inflater;
        if (inflateInit2(&s.z_->z, -MAX_WBITS) != Z_OK) {
            delete s.z_;
            s.z_ = nullptr;
            return failWith(detail, s.where_ + "inflate init failed");
        }
        s.z_->z.next_in = const_cast<Bytef *>(s.data_.data());
        s.z_->z.avail_in = static_cast<uInt>(s.data_.size());
    }
    return true;
}

// The verdict of ZipArchive::read at the end of the inflating.
bool ZipStream::finish(int rc)
{
    done_ = true;
    if (rc == Z_STREAM_END && produced_ == size_)
        return true;
    if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR)
        error_ = where_ + "deflate data is corrupt";
    else
        error_ = where_ + "inflates to another size than the declared " + std::to_string(size_);
    return false;
}

bool ZipStream::more(std::string &out, size_t n)
{
    if (!error_.empty())
        return false;
    if (done_ || n == 0)
        return true;
    if (stored_) {
        size_t take = size_t(std::min<uint64_t>(n, size_ - produced_));
        out.append(reinterpret_cast<const char *>(data_.data() + produced_), take);
        produced_ += take;
        done_ = produced_ == size_;
        return true;
    }
    // At most one byte past the declared size, as read() holds, so a part
    // that goes on is told by that byte.
    uint64_t room = size_ + 1 - produced_;
    size_t want = size_t(std::min<uint64_t>(n, room));
    size_t old = out.size();
    out.resize(old + want);
    z_stream &z = z_->z;
    z.next_out = reinterpret_cast<Bytef *>(out.data() + old);
    z.avail_out = static_cast<uInt>(want);
    int rc = Z_OK;
    while (z.avail_out != 0) {
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK || (z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    size_t got = want - z.avail_out;
    out.resize(old + got);
    produced_ += got;
    if (rc != Z_OK || produced_ > size_ || z.avail_in == 0) {
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out == 0 && produced_ <= size_)
            return true; // the output filled just as the input ran out: ask again
        return finish(rc);
    }
    return true;
}

} // namespace tabulix::xlsx
