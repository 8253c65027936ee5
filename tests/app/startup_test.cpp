#include "app/mainscreen.h"
#include "common/artwork.h"
#include "setup/settingsscreen.h"
#include "show/settings.h"
#include "show/show.h"
#include "tests/support/fakes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace
{

QRgb pixelAt(const QImage &image, QPoint p) { return image.pixel(p); }

// The main screen's own background where no button or label covers it: a corner of the
// window under the menu bar, as the canvas draws it.
QImage canvasShot(MainScreen &main)
{
    QWidget *canvas = main.centralWidget();
    return canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// The start-up reads the settings files without building the settings screen; when that
// screen comes later it shows the settings as the show holds them, edits included.
TEST(StartUp, SettingsReadWithoutTheSettingsScreenWhichComesWithTheEdits)
{
    TestInstall install;
    install.writeFile(QStringLiteral("data/chang.txt"), "7");
    MainScreen &main = install.contest().mainScreen();
    main.resize(1024, 768);
    main.show();
    main.startupTick();
    ASSERT_TRUE(main.kindPickerShowing());
    EXPECT_FALSE(install.contest().hasSettings());
    ShowSettings &settings = install.contest().show().settings();
    EXPECT_EQ(settings.boardColumns(), 7);
    settings.setNumberText(ShowSettings::Number::Columns, QStringLiteral("9"));
    SettingsScreen &screen = install.contest().settings();
    EXPECT_EQ(screen.findChild<QLineEdit *>(QStringLiteral("Text6"))->text(), QStringLiteral("9"));
    EXPECT_EQ(screen.boardColumns(), 9);
}

// The background at start: the host's picture file when there is one, else the built-in
// picture drawn at the window's size and kept in the data folder's cache.
TEST(StartUp, BackgroundIsTheHostsPictureOrTheBuiltInDrawnAtTheWindowSize)
{
    {
        TestInstall install;
        QImage red(64, 48, QImage::Format_RGB32);
        red.fill(QColor(250, 0, 0));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(red.save(&buffer, "JPG"));
        install.writeFile(QStringLiteral("image/主背景图.jpg"), jpeg);
        MainScreen &main = install.contest().mainScreen();
        main.resize(800, 600);
        main.show();
        const QImage shot = canvasShot(main);
        const QColor corner = QColor(pixelAt(shot, QPoint(3, shot.height() - 3)));
        EXPECT_GT(corner.red(), 200);
        EXPECT_LT(corner.green(), 40);
        EXPECT_FALSE(install.contest().hasSettings());
    }
    TestInstall install;
    MainScreen &main = install.contest().mainScreen();
    main.resize(800, 600);
    main.show();
    const QImage shot = canvasShot(main);
    const QImage drawn = renderArtwork(Artwork::MainBackground, shot.size());
    for (const QPoint p : {QPoint(3, 3), QPoint(shot.width() - 3, shot.height() - 3),
                           QPoint(3, shot.height() / 2)})
        EXPECT_EQ(pixelAt(shot, p), pixelAt(drawn, p)) << p.x() << "," << p.y();
    EXPECT_TRUE(QFile::exists(artworkCacheFile(
        Artwork::MainBackground, shot.size(), install.path(QStringLiteral("data/artwork-cache")))));
}

// A picture drawn once is read back from its cache file; a file of another size, a damaged
// or a stale one is never taken for it.
TEST(ArtworkCache, DrawnOnceThenReadBackPerSize)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/artwork-cache"));
    const QSize size(350, 100);
    const QImage drawn = renderArtwork(Artwork::KindText, size);
    EXPECT_EQ(cachedArtwork(Artwork::KindText, size, folder), drawn);
    const QString file = artworkCacheFile(Artwork::KindText, size, folder);
    ASSERT_TRUE(QFile::exists(file));

    // Read back: a mark put into the kept pixels comes back with them.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype header = bytes.size() - drawn.sizeInBytes();
    ASSERT_GT(header, 0);
    bytes[header] = char(0x5A);
    f.seek(0);
    f.write(bytes);
    f.close();
    const QImage marked = cachedArtwork(Artwork::KindText, size, folder);
    EXPECT_NE(marked, drawn);
    EXPECT_EQ(marked.constBits()[0], 0x5A);

    // Another size, another picture and file; another kind, another file.
    const QSize wide(700, 200);
    EXPECT_EQ(cachedArtwork(Artwork::KindText, wide, folder),
              renderArtwork(Artwork::KindText, wide));
    EXPECT_NE(artworkCacheFile(Artwork::KindText, wide, folder), file);
    EXPECT_NE(artworkCacheFile(Artwork::KindMedia, size, folder), file);

    // A cut-off file is drawn afresh (and kept whole again).
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.left(bytes.size() / 2));
    f.close();
    EXPECT_EQ(cachedArtwork(Artwork::KindText, size, folder), drawn);
    EXPECT_EQ(QFileInfo(file).size(), bytes.size());

    // No folder to keep it in: drawn all the same.
    EXPECT_EQ(cachedArtwork(Artwork::KindText, size, QStringLiteral("/proc/no-such-folder")),
              drawn);
}

// A background has no see-through pixel: it comes drawn and read back in the opaque
// format, with the very pixel words of the drawing; a button with see-through corners
// keeps its alpha.
TEST(ArtworkCache, OpaqueDrawingsKeptInTheOpaqueFormatWithTheSamePixels)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/artwork-cache"));
    const QSize size(640, 360);
    const QImage drawn = renderArtwork(Artwork::MainBackground, size);
    ASSERT_EQ(drawn.format(), QImage::Format_ARGB32_Premultiplied);
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "read back" : "drawn");
        EXPECT_EQ(QFile::exists(artworkCacheFile(Artwork::MainBackground, size, folder)), kept);
        const QImage got = cachedArtwork(Artwork::MainBackground, size, folder);
        EXPECT_EQ(got.format(), QImage::Format_RGB32);
        ASSERT_EQ(got.size(), size);
        for (int y = 0; y < size.height(); ++y)
            ASSERT_EQ(std::memcmp(got.constScanLine(y), drawn.constScanLine(y),
                                  size_t(size.width()) * 4),
                      0)
                << "line " << y;
    }
    const QSize button(350, 100);
    for (int pass = 0; pass < 2; ++pass) {
        const QImage kind = cachedArtwork(Artwork::KindText, button, folder);
        EXPECT_EQ(kind.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(kind, renderArtwork(Artwork::KindText, button));
    }
}
