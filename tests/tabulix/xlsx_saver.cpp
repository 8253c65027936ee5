// Loads every .xlsx/.xlsm fixture through the C interface and saves it as
// NAME.xls in an output folder, for an independent reader to check.
//   xlsx_saver FIXTURE_DIR OUT_DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "tabulix.h"

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    namespace fs = std::filesystem;
    if (CreateObject() != 1)
        return 1;
    int saved = 0;
    for (const auto &e : fs::directory_iterator(argv[1])) {
        std::string ext = e.path().extension().string();
        if (ext != ".xlsx" && ext != ".xlsm")
            continue;
        DeleteAllSheet();
        if (LoadFromExcel(e.path().c_str()) != 1) {
            std::fprintf(stderr, "cannot load %s\n", e.path().c_str());
            return 1;
        }
        std::string out = (fs::path(argv[2]) / e.path().stem()).string() + ".xls";
        SaveToExcel(out.c_str());
        saved += fs::exists(out);
    }
    FreeObject();
    std::printf("saved %d workbooks\n", saved);
    return saved > 0 ? 0 : 1;
}
