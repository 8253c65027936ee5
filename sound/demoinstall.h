#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A complete install folder a host can start the program on, built from nothing but our
// own code: the standard folders, the three replaceable pictures (as JPEG, like the files a
// real install ships), every cue as a synthesised wave, a text bank of general-knowledge
// questions of all four kinds, picture questions with their answers, a melody and a short
// video to answer, and two custom documents.

// A short silent video (Motion JPEG frames in an AVI file, 15 frames a second, about a
// second per bounce) of a ball bouncing `bounces` times.
QByteArray bouncingBallAvi(int bounces);

// The demo bank's file name inside 文字题.
QString demoBankFileName();

// The demo bank as text: rows of seven TAB-separated fields (options A to E, the correct
// answer, the question) joined by CR LF, without a line end after the last row.
QString demoBankText();

// Lays the folder out below `root` (created when missing). Files already there under the
// same names are replaced; anything else, such as saved settings, is left alone.
// Returns the problems met; empty on success. Needs a QGuiApplication (text is drawn).
QStringList makeDemoInstall(const QString &root);
