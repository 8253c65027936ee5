// Fuzz entry for the exported C interface, the way a host uses it: the bytes
// are written to a file, loaded with LoadFromExcel, and every cell of every
// sheet is read through the exported getters (texts included, so every text
// goes through the legacy-code-page conversion), then the workbook is saved
// and loaded again. The other targets stop at the engine; this one reaches
// what a host sees.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tabulix.h"

namespace {

// Files of this process go to one fresh folder, so workers never share them;
// it is removed when the process ends.
std::string scratchFolder;

void removeScratch() {
    for (const char* name : {"/input", "/saved.xls"}) std::remove((scratchFolder + name).c_str());
    rmdir(scratchFolder.c_str());
}

std::string scratchPath(const char* name) {
    if (scratchFolder.empty()) {
        char dir[] = "/tmp/tabulix-capi-fuzz-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        scratchFolder = dir;
        std::atexit(removeScratch);
    }
    return scratchFolder + "/" + name;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

size_t textSize(const char* t) {
    if (!t) std::abort();  // the interface promises never to return null
    return std::strlen(t);
}

// Reads everything a host can read; limits keep one input under a second.
size_t readAll() {
    size_t sink = 0;
    int32_t sheets = GetSheetCount();
    for (int32_t s = 0; s < sheets && s < 8; ++s) {
        SetActiveSheetIndex(s);
        sink += textSize(GetSheetCaption(s));
        int32_t rows = GetRowCount(0), cols = GetColCount(0);
        for (int32_t r = 0; r < rows && r < 300; ++r) {
            sink += size_t(GetRowHeight(r));
            for (int32_t c = 0; c < cols && c < 40; ++c) {
                sink += textSize(GetCellText(c, r));
                sink += textSize(GetCellDisplayText(c, r));
                sink += textSize(GetFontName(c, r));
                sink += size_t(GetCellEndCol(c, r) + GetCellEndRow(c, r));
                sink += size_t(GetFontSize(c, r) + GetFontColor(c, r) + GetBold(c, r) + GetCharset(c, r));
                sink += size_t(GetHorzTextAlign(c, r) + GetVertTextAlign(c, r) + GetWordBreak(c, r));
                sink += size_t(GetLeftBorder(c, r) + GetBottomColor(c, r) + GetFillStyle(c, r));
                sink += size_t(GetBackgroundColor(c, r) + GetForegroundColor(c, r));
            }
        }
        for (int32_t c = 0; c < cols && c < 40; ++c) sink += size_t(GetColWidth(c));
    }
    return sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Load messages must never open a box or wait for a display.
    setenv("TABULIX_MESSAGES", "stderr", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = [] { return LLVMFuzzerInitialize(nullptr, nullptr) == 0; }();
    (void)initialised;
    const std::string in = scratchPath("input");
    if (!writeFile(in, data, size)) return 0;
    CreateObject();
    DeleteAllSheet();
    LoadFromExcel(in.c_str());
    size_t sink = readAll();
    // What was loaded must also save, and the saved file load again.
    if (GetSheetCount() > 0) {
        const std::string out = scratchPath("saved.xls");
        SaveToExcel(out.c_str());
        DeleteAllSheet();
        LoadFromExcel(out.c_str());
        sink += readAll();
        std::remove(out.c_str());
    }
    FreeObject();
    return sink == size_t(-1);
}
