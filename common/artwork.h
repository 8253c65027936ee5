#pragma once

#include <QImage>
#include <QString>

// The built-in pictures, drawn by our own code so that a fresh install looks finished on
// a projector: they stand in whenever a replaceable picture is missing.
enum class Artwork {
    UnansweredTile,         // bright tile of an open question
    AnsweredTile,           // subdued tile with a clear mark for a used question
    MainBackground,         // behind the main screen
    QuestionPageBackground, // behind the question page
    KindText,               // KindPicker buttons, 350 x 100: 文字题库
    KindPicture,            //   图片题
    KindMedia,              //   音视频题
    KindCustom,             //   自定义题
};

// The picture drawn afresh at any size: sharp where a scaled copy would blur.
QImage renderArtwork(Artwork which, const QSize &size);

// The picture at its natural size (KindPicker buttons 350 x 100; tiles 200 x 150;
// backgrounds 1280 x 720). Cached after the first call.
QImage builtinPicture(Artwork which);

// renderArtwork's picture, kept in `folder` (the data folder's artwork cache) once drawn, so
// that the next start reads it back instead of drawing it again. A picture is kept per
// size; one kept for another drawing, language or font is not used. Where the folder cannot
// be written, the picture is simply drawn each time. A picture without a see-through pixel
// (the backgrounds) comes in Format_RGB32, its pixels the same as drawn.
QImage cachedArtwork(Artwork which, const QSize &size, const QString &folder);

// The file cachedArtwork keeps the picture in.
QString artworkCacheFile(Artwork which, const QSize &size, const QString &folder);
