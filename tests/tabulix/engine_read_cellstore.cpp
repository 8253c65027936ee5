// The sparse cell store and the model's edit entry points: order, lookups,
// counts, copy-on-write styles, merges and sizes.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "model/workbook.h"

using namespace tabulix;

TEST(EngineCellStore, AnyFillOrderGivesSortedUniqueCells) {
    // Row by row, column by column, and shuffled: the same content.
    const uint32_t rows = 3000, cols = 7;
    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (uint32_t c = 0; c < cols; ++c)
        for (uint32_t r = 0; r < rows; ++r) order.push_back({c, r});
    auto shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const auto* seq : {&order, &shuffled}) {
        Sheet sh;
        for (auto [c, r] : *seq) setCellNumber(sh, c, r, c * 100000.0 + r);
        for (auto [c, r] : *seq) setCellNumber(sh, c, r, c * 100000.0 + r + 0.5);  // overwrite in place
        EXPECT_EQ(sh.cells.size(), rows * cols);
        EXPECT_EQ(sh.rowCount, rows);
        EXPECT_EQ(sh.colCount, cols);
        for (auto [c, r] : order) {
            const Cell* cell = sh.cells.find(c, r);
            ASSERT_NE(cell, nullptr);
            ASSERT_EQ(cell->number, c * 100000.0 + r + 0.5);
        }
        uint32_t last = 0;
        bool first = true;
        for (const Cell& cell : sh.cells.all()) {
            ASSERT_TRUE(first || cell.key > last);
            first = false;
            last = cell.key;
        }
        EXPECT_EQ(sh.cells.find(7, 0), nullptr);
        EXPECT_EQ(sh.cells.find(0, rows), nullptr);
    }
}

TEST(EngineCellStore, EditsKeepStylesOfOtherCells) {
    Workbook wb;
    initNewWorkbook(wb);
    Sheet& sh = wb.sheets[0];
    setCellText(wb, sh, 0, 0, "a");
    setCellText(wb, sh, 1, 0, "b");
    // Bold on A1 only: a copy of its XF with a new font.
    Xf x = xfAt(wb, cellXf(sh, 0, 0));
    Font f = fontAt(wb, x.font);
    f.weight = 700;
    x.font = findOrAddFont(wb, f).value();
    EXPECT_NE(x.font, 4) << "font 4 does not exist in BIFF";
    setCellXf(sh, 0, 0, findOrAddXf(wb, x).value());
    EXPECT_TRUE(fontAt(wb, xfAt(wb, cellXf(sh, 0, 0)).font).bold());
    EXPECT_FALSE(fontAt(wb, xfAt(wb, cellXf(sh, 1, 0)).font).bold());
    // The same style again reuses the XF and the font.
    size_t fonts = wb.fonts.size(), xfs = wb.xfs.size();
    Xf y = xfAt(wb, cellXf(sh, 1, 0));
    y.font = findOrAddFont(wb, f).value();
    setCellXf(sh, 1, 0, findOrAddXf(wb, y).value());
    EXPECT_EQ(wb.fonts.size(), fonts);
    EXPECT_EQ(wb.xfs.size(), xfs);
    // Text set on a styled cell keeps its style; style set on an empty cell makes a formatted blank.
    setCellText(wb, sh, 0, 0, "new");
    EXPECT_TRUE(fontAt(wb, xfAt(wb, cellXf(sh, 0, 0)).font).bold());
    setCellXf(sh, 4, 9, cellXf(sh, 0, 0));
    ASSERT_NE(cellAt(sh, 4, 9), nullptr);
    EXPECT_EQ(cellAt(sh, 4, 9)->kind, CellKind::Blank);
    EXPECT_EQ(sh.rowCount, 10u);
    EXPECT_EQ(sh.colCount, 5u);
}

TEST(EngineCellStore, MergesAndSizes) {
    Sheet sh;
    addMerge(sh, {2, 0, 4, 1});
    addMerge(sh, {0, 5, 0, 7});
    ASSERT_NE(mergeAt(sh, 3, 1), nullptr);
    EXPECT_EQ(*mergeAt(sh, 3, 1), (Merge{2, 0, 4, 1}));
    EXPECT_EQ(mergeAt(sh, 5, 1), nullptr);
    addMerge(sh, {4, 1, 5, 2});  // overlaps the first block, which gives way
    EXPECT_EQ(sh.merges.size(), 2u);
    EXPECT_EQ(mergeAt(sh, 2, 0), nullptr);

    ColInfo run;
    run.first = 0;
    run.last = 9;
    run.width = 3000;
    sh.colInfos = {run};
    setColWidth(sh, 4, 5000);
    setColWidth(sh, 20, 100);
    for (uint32_t c = 0; c < 10; ++c) EXPECT_EQ(colWidth(sh, c), c == 4 ? 5000 : 3000) << c;
    EXPECT_EQ(colWidth(sh, 20), 100);
    EXPECT_EQ(colWidth(sh, 30), 8 * 256) << "default width";
    uint16_t prev = 0;
    for (const ColInfo& ci : sh.colInfos) {
        EXPECT_GE(ci.first, prev);
        EXPECT_LE(ci.first, ci.last);
        prev = static_cast<uint16_t>(ci.last + 1);
    }
    setRowHeight(sh, 7, 600);
    setRowHeight(sh, 3, 400);
    setRowHeight(sh, 7, 500);
    EXPECT_EQ(rowHeight(sh, 7), 500);
    EXPECT_EQ(rowHeight(sh, 3), 400);
    EXPECT_EQ(rowHeight(sh, 4), 255);
    EXPECT_EQ(sh.rowInfos.size(), 2u);
}

TEST(EngineCellStore, SheetsAndClearing) {
    Workbook wb;
    initNewWorkbook(wb);
    addSheet(wb, "two");
    addSheet(wb, "three");
    wb.activeSheet = 2;
    EXPECT_TRUE(deleteSheet(wb, 0));
    EXPECT_EQ(wb.activeSheet, 1u) << "the active sheet keeps pointing at the same sheet";
    EXPECT_EQ(wb.sheets[wb.activeSheet].name, "three");
    EXPECT_FALSE(deleteSheet(wb, 5));
    clearWorkbook(wb);
    EXPECT_TRUE(wb.sheets.empty());
    EXPECT_EQ(wb.activeSheet, 0u);
    EXPECT_GE(wb.xfs.size(), 16u) << "styles back to defaults, a new sheet still has XF 15";
    EXPECT_EQ(wb.palette, defaultPalette());
}

TEST(EngineCellStore, FarCellsAreFoundInAnyPutOrderAndTheLastPutWins) {
    // Cells past BIFF8's grid, put row by row (as a sheet is read), backwards, and
    // shuffled, with every place put twice: find() gives the second, all() and size()
    // leave them out.
    std::vector<std::pair<uint32_t, uint32_t>> places;  // (col, row)
    for (uint32_t r = kMaxRows - 2; r < kMaxRows + 400; ++r)
        for (uint32_t c : {0u, 6u, 255u, 256u, kXlsxCols - 1})
            if (r >= kMaxRows || c >= kMaxCols) places.push_back({c, r});
    places.push_back({0, kXlsxRows - 1});
    auto backwards = places;
    std::reverse(backwards.begin(), backwards.end());
    auto shuffled = places;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(31));
    auto value = [](uint32_t c, uint32_t r, int round) { return c * 1e7 + r + round * 0.25; };
    for (const auto* seq : {&places, &backwards, &shuffled}) {
        CellStore store;
        Cell near;
        near.kind = CellKind::Number;
        near.key = Cell::makeKey(3, 5);
        store.appendRaw(near);
        for (int round = 0; round < 2; ++round)
            for (auto [c, r] : *seq) {
                Cell cell;
                cell.kind = CellKind::Number;
                cell.number = value(c, r, round);
                store.putFar(c, r, cell);
            }
        store.finishLoad();
        for (auto [c, r] : places) {
            const Cell* cell = store.find(c, r);
            ASSERT_NE(cell, nullptr) << c << "," << r;
            EXPECT_EQ(cell->number, value(c, r, 1)) << c << "," << r;
        }
        EXPECT_EQ(store.find(1, kMaxRows), nullptr);
        EXPECT_EQ(store.find(kXlsxCols - 2, kMaxRows + 5), nullptr);
        EXPECT_EQ(store.find(0, kMaxRows + 400), nullptr);
        ASSERT_NE(store.find(3, 5), nullptr);
        EXPECT_EQ(store.size(), 1u);
        EXPECT_EQ(store.all().size(), 1u);
        // Outside the .xlsx grid nothing is kept.
        store.putFar(0, kXlsxRows, Cell{});
        store.putFar(kXlsxCols, 0, Cell{});
        EXPECT_EQ(store.find(0, kXlsxRows), nullptr);
        EXPECT_EQ(store.find(kXlsxCols, 0), nullptr);
        store.clear();
        EXPECT_EQ(store.find(0, kXlsxRows - 1), nullptr);
    }
}

TEST(EngineCellStore, LookupsInAnyOrderAgreeWithAMapOfThePutCells) {
    // Lookups remember where the last one landed: whatever order they come in, and
    // whatever was put or edited between them, each must give what a plain map of the
    // cells gives. Near cells, far rows and far columns, with holes (missing cells
    // between present ones), before the first and past the last.
    std::map<std::pair<uint32_t, uint32_t>, double> put;  // (row, col) -> number
    CellStore store;
    auto number = [](uint32_t c, uint32_t r) { return double(r) * 1000 + c; };
    const std::vector<uint32_t> rows = {0, 1, 2, 7, 65534, kMaxRows - 1, kMaxRows, kMaxRows + 1,
                                        kMaxRows + 2, kMaxRows + 9, 200000, kXlsxRows - 2,
                                        kXlsxRows - 1};
    const std::vector<uint32_t> cols = {0, 1, 2, 3, 6, 7, 255, 256, 300, kXlsxCols - 1};
    // Every (row, col) where (row + col) % 3 != 0 holds a cell; the rest are holes.
    for (uint32_t r : rows)
        for (uint32_t c : cols) {
            if ((r + c) % 3 == 0) continue;
            Cell cell;
            cell.kind = CellKind::Number;
            cell.number = number(c, r);
            if (r < kMaxRows && c < kMaxCols) {
                cell.key = Cell::makeKey(c, r);
                store.appendRaw(cell);
            } else {
                store.putFar(c, r, cell);
            }
            put[{r, c}] = cell.number;
        }
    store.finishLoad();

    std::vector<std::pair<uint32_t, uint32_t>> walk;  // (col, row), every place asked
    for (uint32_t r : rows)
        for (uint32_t c : cols) walk.push_back({c, r});
    // Neighbours of the cells too: the places right before and after each one.
    for (uint32_t r : {7u, kMaxRows - 2, kMaxRows + 3, kXlsxRows - 3})
        for (uint32_t c : {4u, 5u, 254u, 257u, 299u}) walk.push_back({c, r});
    auto backwards = walk;
    std::reverse(backwards.begin(), backwards.end());
    auto shuffled = walk;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(65536));
    // Each place twice in a row, and columns before rows (down each column).
    std::vector<std::pair<uint32_t, uint32_t>> twice, byColumn;
    for (auto p : walk) twice.insert(twice.end(), {p, p});
    for (uint32_t c : cols)
        for (uint32_t r : rows) byColumn.push_back({c, r});

    auto agree = [&](const std::vector<std::pair<uint32_t, uint32_t>>& seq, const char* what) {
        for (auto [c, r] : seq) {
            const Cell* cell = store.find(c, r);
            auto it = put.find({r, c});
            if (it == put.end()) {
                ASSERT_EQ(cell, nullptr) << what << ": " << c << "," << r << " holds nothing";
            } else {
                ASSERT_NE(cell, nullptr) << what << ": " << c << "," << r;
                ASSERT_EQ(cell->number, it->second) << what << ": " << c << "," << r;
            }
        }
    };
    const std::pair<const char*, const std::vector<std::pair<uint32_t, uint32_t>>*> orders[] = {
        {"in order", &walk}, {"backwards", &backwards}, {"shuffled", &shuffled},
        {"each twice", &twice}, {"down the columns", &byColumn}};
    for (auto [what, seq] : orders) agree(*seq, what);

    // Edits between lookups: near cells filled into holes out of order (the side
    // buffer), far cells put before cells already there and over them.
    auto edit = [&](uint32_t c, uint32_t r, double v) {
        Cell cell;
        cell.kind = CellKind::Number;
        cell.number = v;
        if (r < kMaxRows && c < kMaxCols) {
            cell.key = Cell::makeKey(c, r);
            store.upsert(c, r) = cell;
        } else {
            store.putFar(c, r, cell);
        }
        put[{r, c}] = v;
    };
    agree(walk, "before the edits");
    edit(3, 0, -1);              // a hole near the start
    edit(1, 1, -2);              // a cell already there
    edit(4, 7, -9);              // a new one between two
    edit(1, kMaxRows - 1, -3);   // the last near row
    edit(0, kMaxRows + 1, -4);   // a far row before the last one put
    edit(255, kMaxRows + 9, -5);
    edit(5, kMaxRows + 3, -6);   // a far row between two
    edit(kXlsxCols - 1, kMaxRows + 1, -7);  // a far column before the last
    edit(299, 7, -8);            // far column on a near row
    for (auto [what, seq] : orders) agree(*seq, what);
}
