#pragma once

#include <functional>
#include <optional>

// The text board's grid, in twips. Tiles are numbered from 1, row by row from the top
// left: tile c + r * columns for row r (from 0) and column c (from 1).
struct BoardGeometry {
    double tileWidth = 0;
    double tileHeight = 0;
    int columns = 0;
    int rows = 0;

    double left(int tile) const;
    double top(int tile) const;
};

// Tiles are a (columns + 2)-th of the client width and a (rows + 2)-th of its height;
// the grid is centred with a gap of one tile width / columns between neighbours.
// Columns and rows must be at least 1.
BoardGeometry layoutBoardGeometry(double scaleWidth, double scaleHeight, int columns, int rows);

// Largest board that may be built.
constexpr int kMaxBoardTiles = 400;

// The caption size: the first of 6, 7, 8 ... points at which one line of the sizing text
// is at least 79 % as tall as a tile. `lineHeight(points)` measures, in twips; it returns
// nothing when the system refuses that size, which ends the search without a result, as
// does passing `maxPoints`.
std::optional<int> fitTileFontSize(const std::function<std::optional<double>(int)> &lineHeight,
                                   double tileHeight, int maxPoints = 1000);
