#include <cstdio>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "biff/reader.h"
#include "cfb/cfb.h"
#include "model/workbook.h"
#include "xlsx/package.h"

namespace tabulix {

namespace {
// mapping: data itself when it is a read-only file mapping that may be
// handed back page by page as it is read; empty otherwise.
LoadStatus readAny(std::span<const uint8_t> data, Workbook& wb, std::string* detail,
                   std::span<const uint8_t> mapping = {}) {
    // Office Open XML packages are zip files, recognised by content whatever their name.
    if (xlsx::looksLikeZip(data)) return xlsx::readPackage(data, wb, detail);
    std::span<const uint8_t> stream;
    std::vector<uint8_t> scratch;
    cfb::Status st = cfb::readWorkbookStream(data, stream, scratch, detail);
    if (st == cfb::Status::Encrypted) return LoadStatus::Encrypted;
    if (st != cfb::Status::Ok) return LoadStatus::NotWorkbook;
    return biff::readWorkbook(stream, wb, detail, mapping);
}
}  // namespace

LoadStatus loadWorkbookFromMemory(std::span<const uint8_t> data, Workbook& wb, std::string* detail) {
    LoadStatus st = readAny(data, wb, detail);
    noteDateSlots(wb);
    return st;
}

LoadStatus loadWorkbook(const std::string& path, Workbook& wb, std::string* detail) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (detail) *detail = "no file at " + path;
        return LoadStatus::NoFile;
    }
#ifndef _WIN32
    // Map the file instead of copying it: the reader only looks at it, and
    // the workbook stream is usually contiguous so nothing is copied at all.
    if (info.st_size > 0) {
        int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            if (detail) *detail = "cannot open " + path;
            return LoadStatus::NoFile;
        }
        size_t len = static_cast<size_t>(info.st_size);
        void* map = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (map != MAP_FAILED) {
            std::span<const uint8_t> data{static_cast<const uint8_t*>(map), len};
            LoadStatus st = readAny(data, wb, detail, data);
            noteDateSlots(wb);
            ::munmap(map, len);
            return st;
        }
    }
#endif
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (detail) *detail = "cannot open " + path;
        return LoadStatus::NoFile;
    }
    std::vector<uint8_t> data;
    uint8_t buf[1 << 16];
    // Read to the end rather than trusting the size stat gave.
    if (info.st_size > 0) data.reserve(static_cast<size_t>(info.st_size));
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        if (detail) *detail = "read error in " + path;
        return LoadStatus::NotWorkbook;
    }
    return loadWorkbookFromMemory(data, wb, detail);
}

}  // namespace tabulix
