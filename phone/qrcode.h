#pragma once

#include <QByteArray>

#include <vector>

// The modules of a QR code for the text (error correction level M), row by row, true for
// dark; empty when the text cannot be encoded. Drawn with a quiet zone of four modules.
struct QrModules {
    int size = 0;
    std::vector<bool> dark; // size * size
    bool at(int x, int y) const { return dark[size_t(y) * size_t(size) + size_t(x)]; }
};
QrModules qrModules(const QByteArray &text);
