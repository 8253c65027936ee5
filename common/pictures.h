#pragma once

#include <QImage>
#include <QString>

// Pictures are recognised by their content (BMP, JPEG, GIF, PNG), never by their name:
// a picture chosen by the host is stored as a bitmap under a ".jpg" name.
// A null image when the file is missing or cannot be decoded.
QImage loadPictureByContent(const QString &path);

// Writes the picture as a Windows bitmap, atomically.
bool savePictureAsBmp(const QImage &image, const QString &path);
