#include "common/pictures.h"

#include "common/textfile.h"

#include <QBuffer>
#include <QImageReader>

QImage loadPictureByContent(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return reader.read();
}

bool savePictureAsBmp(const QImage &image, const QString &path)
{
    if (image.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // 24-bit bitmaps: what every Windows program reads.
    if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP"))
        return false;
    return writeFileAtomic(path, bytes);
}
