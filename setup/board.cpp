#include "setup/board.h"

double BoardGeometry::left(int tile) const
{
    const int c = (tile - 1) % columns + 1;
    return tileWidth * (c - 0.5) * (columns + 1) / columns;
}

double BoardGeometry::top(int tile) const
{
    const int r = (tile - 1) / columns;
    return tileHeight * (r + 0.5) * (rows + 1) / rows;
}

BoardGeometry layoutBoardGeometry(double scaleWidth, double scaleHeight, int columns, int rows)
{
    BoardGeometry g;
    g.columns = columns;
    g.rows = rows;
    g.tileWidth = scaleWidth / (columns + 2);
    g.tileHeight = scaleHeight / (rows + 2);
    return g;
}

std::optional<int> fitTileFontSize(const std::function<std::optional<double>(int)> &lineHeight,
                                   double tileHeight, int maxPoints)
{
    // The threshold is compared in single precision, as it always was.
    const float needed = float(0.79 * tileHeight);
    for (int points = 6; points <= maxPoints; ++points) {
        const std::optional<double> h = lineHeight(points);
        if (!h)
            return std::nullopt;
        if (*h >= needed)
            return points;
    }
    return std::nullopt;
}
