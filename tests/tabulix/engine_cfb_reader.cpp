// Compound-file reading: both sector sizes, mini stream, name lookup and the
// chain faults the single walker must stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "cfb/cfb.h"
#include "engine_cfb_builder.h"
#include "io/utf.h"
#include "model/workbook.h"

using namespace tabulix;
using testcfb::Bytes;

namespace {

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

cfb::Status readNamed(const Bytes& file, std::initializer_list<std::string_view> names, Bytes& out,
                      std::string* detail = nullptr) {
    cfb::Reader r;
    cfb::Status st = r.open(file, detail);
    if (st != cfb::Status::Ok) return st;
    int idx = r.findTopLevel(names);
    if (idx < 0) return cfb::Status::NoStream;
    std::span<const uint8_t> s;
    std::vector<uint8_t> scratch;
    st = r.read(idx, s, scratch, detail);
    out.assign(s.begin(), s.end());
    return st;
}

// The first stream's blocks 1 and 2 trade places in the file and in its
// chain (first -> first+2 -> first+1 -> first+3): the stream reads the same
// but its sectors no longer follow one another.
testcfb::Built withTwoSectorsSwapped(const testcfb::Built& built) {
    testcfb::Built swapped = built;
    auto [first, n] = swapped.bigChains.at(0);
    EXPECT_GE(n, 4u);
    std::swap_ranges(swapped.sectorData(first + 1), swapped.sectorData(first + 1) + swapped.sectorSize,
                     swapped.sectorData(first + 2));
    swapped.setFatEntry(first, first + 2);
    swapped.setFatEntry(first + 2, first + 1);
    swapped.setFatEntry(first + 1, first + 3);
    return swapped;
}

// A folder of its own under the temporary folder, removed at the end.
struct TempFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tabulix-cfb-" + std::to_string(std::random_device{}()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const Bytes& bytes) const {
        const std::string file = (path / name).string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
};

}  // namespace

TEST(EngineCfbReader, ReadsStreamsOfBothSectorSizesAndTheMiniStream) {
    struct Case {
        unsigned shift;
        size_t size;
    };
    // Sizes around the mini-stream cutoff and sector multiples.
    const Case cases[] = {{9, 1}, {9, 100}, {9, 4095}, {9, 4096}, {9, 70000}, {12, 10}, {12, 4096}, {12, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE("shift " + std::to_string(c.shift) + " size " + std::to_string(c.size));
        Bytes wb = pattern(c.size, 3), other = pattern(5000, 9), small = pattern(200, 1);
        auto built = testcfb::build({{"Other", other}, {"Small", small}, {"Workbook", wb}}, c.shift);
        Bytes got;
        std::string detail;
        ASSERT_EQ(readNamed(built.file, {"Workbook"}, got, &detail), cfb::Status::Ok) << detail;
        EXPECT_EQ(got, wb);
        ASSERT_EQ(readNamed(built.file, {"Small"}, got), cfb::Status::Ok);
        EXPECT_EQ(got, small);
    }
}

TEST(EngineCfbReader, FindsTheWorkbookStreamIgnoringCaseAndFallsBackToBook) {
    Bytes a = pattern(300, 1), b = pattern(300, 2);
    std::span<const uint8_t> s;
    std::vector<uint8_t> scratch;
    auto one = testcfb::build({{"Data", b}, {"WORKBOOK", a}});
    ASSERT_EQ(cfb::readWorkbookStream(one.file, s, scratch, nullptr), cfb::Status::Ok);
    EXPECT_EQ(Bytes(s.begin(), s.end()), a);
    auto old = testcfb::build({{"book", b}});
    ASSERT_EQ(cfb::readWorkbookStream(old.file, s, scratch, nullptr), cfb::Status::Ok);
    EXPECT_EQ(Bytes(s.begin(), s.end()), b);
    auto both = testcfb::build({{"Book", b}, {"Workbook", a}});
    ASSERT_EQ(cfb::readWorkbookStream(both.file, s, scratch, nullptr), cfb::Status::Ok);
    EXPECT_EQ(Bytes(s.begin(), s.end()), a) << "Workbook wins over Book";
    auto none = testcfb::build({{"Data", b}});
    EXPECT_EQ(cfb::readWorkbookStream(none.file, s, scratch, nullptr), cfb::Status::NoStream);
}

TEST(EngineCfbReader, ChainFaultsAreCaughtByTheWalker) {
    Bytes wb = pattern(9000, 5), other = pattern(5000, 6);
    struct Case {
        const char* what;
        void (*patch)(testcfb::Built&);
        const char* detailPart;
    };
    const Case cases[] = {
        {"loop back to the first sector",
         [](testcfb::Built& b) {
             auto [first, n] = b.bigChains[1];
             b.setFatEntry(first + n - 1, first);
         },
         "used twice"},
        {"self loop",
         [](testcfb::Built& b) { b.setFatEntry(b.bigChains[1].first, b.bigChains[1].first); },
         "used twice"},
        {"two streams share a sector",
         [](testcfb::Built& b) {
             auto [first, n] = b.bigChains[1];
             b.setFatEntry(first + n - 1, b.bigChains[0].first);
         },
         "used twice"},
        {"link past the end of the file",
         [](testcfb::Built& b) { b.setFatEntry(b.bigChains[1].first, 0x00FFFF00); },
         "out of range"},
        {"chain shorter than the stream",
         [](testcfb::Built& b) { b.setFatEntry(b.bigChains[1].first, 0xFFFFFFFE); },
         "claims"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto built = testcfb::build({{"Other", other}, {"Workbook", wb}});
        c.patch(built);
        cfb::Reader r;
        std::string detail;
        ASSERT_EQ(r.open(built.file, &detail), cfb::Status::Ok) << detail;
        std::span<const uint8_t> s;
        std::vector<uint8_t> scratch;
        // The other stream is read first so its sectors are already claimed.
        ASSERT_EQ(r.read(r.findTopLevel({"Other"}), s, scratch, &detail), cfb::Status::Ok);
        EXPECT_EQ(r.read(r.findTopLevel({"Workbook"}), s, scratch, &detail), cfb::Status::Corrupt);
        EXPECT_NE(detail.find(c.detailPart), std::string::npos) << detail;
    }
}

TEST(EngineCfbReader, MiniChainLoopIsCaught) {
    auto built = testcfb::build({{"Workbook", pattern(300, 4)}});
    built.setMiniFatEntry(4, 1);  // the fifth mini sector points back to the second
    Bytes got;
    std::string detail;
    EXPECT_EQ(readNamed(built.file, {"Workbook"}, got, &detail), cfb::Status::Corrupt);
    EXPECT_NE(detail.find("used twice"), std::string::npos) << detail;
}

TEST(EngineCfbReader, HeaderFaultsAreRefused) {
    auto good = testcfb::build({{"Workbook", pattern(300, 4)}});
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        cfb::Status status;
    };
    const Case cases[] = {
        {"signature", 0, 0x00, cfb::Status::NotCompound},
        {"byte order", 0x1C, 0x00, cfb::Status::Corrupt},
        {"sector shift", 0x1E, 0x0A, cfb::Status::Corrupt},
        {"FAT sector count past the file", 0x2F, 0x7F, cfb::Status::Corrupt},
        {"directory start past the file", 0x33, 0x10, cfb::Status::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = good.file;
        f[c.offset] = c.value;
        cfb::Reader r;
        EXPECT_EQ(r.open(f, nullptr), c.status);
    }
    Bytes cut(good.file.begin(), good.file.begin() + 300);
    cfb::Reader r;
    EXPECT_EQ(r.open(cut, nullptr), cfb::Status::Corrupt) << "header cut short";
}

// The workbook stream is read where it lies in the file (mapped, when a path
// is loaded) if its sectors follow one another, and gathered into memory if
// not; loading a file hands the mapping's pages back as they are read (the
// globals once read, a sheet's records a megabyte at a time). A workbook of
// a few megabytes must read the same from memory and from a file, in place
// or gathered (never hand back memory that is not the file's), and with a
// second sheet whose offset points back at the globals, so bytes already
// handed back are read again.
TEST(EngineCfbReader, StreamsInPlaceOrGatheredReadTheSameFromMemoryAndFiles) {
    using namespace testcfb;
    const uint32_t count = 40000;
    auto text = [](uint32_t i) {
        std::u16string t = u"题目" + std::u16string(1, static_cast<char16_t>(u'一' + i % 20000));
        for (uint32_t k = 0; k < 16; ++k) t += static_cast<char16_t>(u'a' + (i + k) % 26);
        return t;
    };
    // The table in an SST record and CONTINUE records cut between strings.
    Bytes globals;
    {
        Bytes part;
        put32(part, count);
        put32(part, count);
        bool first = true;
        for (uint32_t i = 0; i < count; ++i) {
            Bytes us = unicodeString16(text(i));
            if (part.size() + us.size() > 8224) {
                record(globals, first ? 0x00FC : 0x003C, part);
                first = false;
                part.clear();
            }
            part.insert(part.end(), us.begin(), us.end());
        }
        record(globals, first ? 0x00FC : 0x003C, part);
        // A NUMBER record the globals pass over, read as a cell by the
        // sheet that starts at offset 0.
        Bytes num;
        put16(num, 3);
        put16(num, 2);
        put16(num, 15);
        putF64(num, 42.5);
        record(globals, 0x0203, num);
    }
    Bytes cells;
    for (uint32_t i = 0; i < count; ++i) {
        Bytes cell;
        put16(cell, i);
        put16(cell, 0);
        put16(cell, 15);
        put32(cell, i);
        record(cells, 0x00FD, cell);
        Bytes num;
        put16(num, i);
        put16(num, 1);
        put16(num, 15);
        putF64(num, i + 0.25);
        record(cells, 0x0203, num);
    }
    Bytes stream = workbookStream(globals, {{"S", cells}, {"Back", {}}});
    // Point the second sheet's BOUNDSHEET at the globals' BOF.
    {
        size_t pos = 0, seen = 0;
        while (pos + 4 <= stream.size()) {
            uint16_t id = static_cast<uint16_t>(stream[pos] | (stream[pos + 1] << 8));
            size_t len = static_cast<size_t>(stream[pos + 2] | (stream[pos + 3] << 8));
            if (id == 0x0085 && ++seen == 2) std::fill_n(stream.begin() + static_cast<std::ptrdiff_t>(pos + 4), 4, 0);
            pos += 4 + len;
        }
        ASSERT_EQ(seen, 2u);
    }
    ASSERT_GT(stream.size(), size_t(5) << 19);  // 2.5 MiB

    const Built contiguous = build({{"Workbook", stream}});
    const Built swapped = withTwoSectorsSwapped(contiguous);
    const TempFolder dir;
    for (const Built* built : {&contiguous, &swapped}) {
        SCOPED_TRACE(built == &contiguous ? "contiguous" : "two sectors swapped");
        cfb::Reader r;
        std::string detail;
        ASSERT_EQ(r.open(built->file, &detail), cfb::Status::Ok) << detail;
        std::span<const uint8_t> s;
        std::vector<uint8_t> scratch;
        ASSERT_EQ(r.read(r.findTopLevel({"Workbook"}), s, scratch, &detail), cfb::Status::Ok) << detail;
        EXPECT_TRUE(std::equal(s.begin(), s.end(), stream.begin(), stream.end()));
        const bool inFile = s.data() >= built->file.data() && s.data() + s.size() <= built->file.data() + built->file.size();
        EXPECT_EQ(inFile, built == &contiguous);

        const std::string path = dir.write("big.xls", built->file);
        Workbook fromMemory, fromFile;
        ASSERT_EQ(loadWorkbookFromMemory(built->file, fromMemory, &detail), LoadStatus::Ok) << detail;
        ASSERT_EQ(loadWorkbook(path, fromFile, &detail), LoadStatus::Ok) << detail;
        for (const Workbook* wb : {&fromMemory, &fromFile}) {
            SCOPED_TRACE(wb == &fromMemory ? "from memory" : "from a file");
            ASSERT_EQ(wb->sheets.size(), 2u);
            const Sheet& sh = wb->sheets[0];
            ASSERT_EQ(sh.rowCount, count);
            for (uint32_t i = 0; i < count; ++i) {
                std::string utf8;
                for (char16_t ch : text(i)) tabulix::appendUtf8(utf8, ch);
                ASSERT_EQ(cellText(*wb, sh, 0, i), utf8) << "row " << i;
                ASSERT_EQ(cellText(*wb, sh, 1, i), std::to_string(i) + ".25") << "row " << i;
            }
            EXPECT_EQ(cellText(*wb, wb->sheets[1], 2, 3), "42.5");
        }
    }
}
