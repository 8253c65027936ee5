// Writes the files that xlrd_check.py reads back: every fixture loaded and
// saved through the C interface, and one workbook built with the setters
// together with a JSON list of what was set.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "capi_support.h"

using capitest::gb;

namespace
{

std::string jsonString(const std::string &s)
{
    std::string o = "\"";
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') {
            o += '\\';
            o += char(ch);
        } else if (ch < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", ch);
            o += buf;
        } else {
            o += char(ch);
        }
    }
    return o + "\"";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " OUTDIR\n";
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    setenv("TABULIX_MESSAGES", "stderr", 1);

    std::ofstream list(out / "roundtrip.txt");
    for (const auto &e : std::filesystem::directory_iterator(capitest::fixtures() / "xls")) {
        if (e.path().extension() != ".xls")
            continue;
        CreateObject();
        if (LoadFromExcel(e.path().c_str()) != 1) {
            std::cerr << "cannot load " << e.path() << "\n";
            return 1;
        }
        std::string name = e.path().filename().string();
        SaveToExcel((out / ("roundtrip-" + name)).c_str());
        list << name << "\n";
    }

    // The setter workbook: values chosen so each check has one right answer.
    CreateObject();
    SetSheetCaption(0, gb("设置").c_str());
    InsertSheet(gb("第二页").c_str());
    SetCellText(0, 0, gb("另一张表").c_str());
    SetActiveSheetIndex(0);
    std::string cells;
    auto add = [&](const std::string &json) { cells += (cells.empty() ? "" : ",\n") + json; };

    SetCellText(0, 0, gb("你好，世界").c_str());
    SetFontName(0, 0, gb("黑体").c_str());
    SetFontSize(0, 0, 16);
    SetBold(0, 0, 1);
    SetItalic(0, 0, 1);
    SetFontColor(0, 0, "10");
    SetCharset(0, 0, 134);
    add(R"({"c":0,"r":0,"text":"你好，世界","font_name":"黑体","font_height":320,"bold":1,"italic":1,)"
        R"("underline":0,"strike":0,"font_color":10,"charset":134})");

    SetCellText(1, 1, gb("第一行\n第二行").c_str());
    SetUnderline(1, 1, 1);
    SetStrikeOut(1, 1, 1);
    SetHorzTextAlign(1, 1, haCENTER);
    SetVertTextAlign(1, 1, vaTOP);
    SetWordBreak(1, 1, 1);
    add(R"({"c":1,"r":1,"text":"第一行\n第二行","bold":0,"underline":1,"strike":1,"h_align":2,"v_align":0,"wrap":1})");

    SetCellText(2, 2, "3.25");
    SetLeftBorder(2, 2, lsThin);
    SetTopBorder(2, 2, lsMedium);
    SetRightBorder(2, 2, lsDashed);
    SetBottomBorder(2, 2, 0x100 + lsNone);
    SetLeftColor(2, 2, "8");
    SetTopColor(2, 2, "12");
    SetRightColor(2, 2, "20");
    SetBottomColor(2, 2, "63");
    add(R"({"c":2,"r":2,"number":3.25,"borders":[1,2,3,0],"border_colors":[8,12,20,63]})");

    SetCellText(3, 3, "12345678.875");
    SetFillStyle(3, 3, fsGray50);
    SetForegroundColor(3, 3, "10");
    SetBackgroundColor(3, 3, "13");
    add(R"({"c":3,"r":3,"number":12345678.875,"pattern":2,"fg":10,"bg":13})");

    SetCellText(4, 4, "2024-03-05");
    add(R"({"c":4,"r":4,"number":45356.0})");
    SetCellText(5, 4, "25%");
    add(R"({"c":5,"r":4,"number":0.25,"format":"0%"})");
    SetCellText(5, 5, "0.1");
    SetFillStyle(5, 5, fsSolid);
    SetForegroundColor(5, 5, "13");
    add(R"({"c":5,"r":5,"number":0.1,"pattern":1,"fg":13})");

    // Texts long enough to cross SST record boundaries in both forms.
    std::string zh, latin;
    for (int i = 0; i < 5000; ++i)
        zh += "题";
    for (int i = 0; i < 9000; ++i)
        latin += char('a' + i % 26);
    SetCellText(6, 6, gb(zh).c_str());
    SetCellText(6, 7, latin.c_str());
    add("{\"c\":6,\"r\":6,\"text\":" + jsonString(zh) + "}");
    add("{\"c\":6,\"r\":7,\"text\":" + jsonString(latin) + "}");
    // Many distinct strings: several SST CONTINUE records and EXTSST buckets.
    for (int r = 10; r < 3010; ++r) {
        std::string t = "第" + std::to_string(r) + "题：" + std::string(size_t(r % 37), 'x');
        SetCellText(7, r, gb(t).c_str());
        if (r % 97 == 0)
            add("{\"c\":7,\"r\":" + std::to_string(r) + ",\"text\":" + jsonString(t) + "}");
    }

    SetCellEndColRow(1, 9, 3, 11);
    SetColWidth(0, 2, 5000);
    SetRowHeight(4, 5, 600);
    SaveToExcel((out / "setters.xls").c_str());

    std::ofstream json(out / "setters.json");
    json << "{\"sheets\":[\"设置\",\"第二页\"],\n\"cells\":[\n"
         << cells << "],\n"
         << "\"merged\":[[9,12,1,4]],\n"
         << "\"col_widths\":{\"0\":5000,\"1\":5000,\"2\":5000},\n"
         << "\"row_heights\":{\"4\":600,\"5\":600}}\n";
    FreeObject();
    return 0;
}
