#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class ButtonArray;
class Contest;
class MainScreen;

// The bank list and the file boards share one shape: a centred column of large buttons,
// one per file, with one empty row above the first and one below the last.

// Geometry of the column, in twips.
struct ListLayout {
    double rowH = 0; // height of every button and the step from one to the next
    int btnW = 0;    // width of every button
    double left = 0; // left edge of every button
    double top(int k) const { return k * rowH; } // button k, from 1
};

// rowH = client height / (count + 2); btnW = integer part of (client width / 2.5);
// centred on the window's outer width, as the column always was.
ListLayout listLayout(double scaleWidth, double scaleHeight, int count, double outerWidth);

// The caption the font is fitted to: the widest of the captions, but never narrower than
// "159", so that short names do not make the font larger. `width` measures a text at the
// smallest size; a caption as wide as the widest so far takes its place.
QString widestCaption(const QStringList &captions,
                      const std::function<double(const QString &)> &width);

// The list font size: from 3 points up, the first size at which `size(points)` (the widest
// caption's extent in twips) reaches 65 % of the row height or 70 % of the button width.
// Stops at maxPoints when the measure never gets there.
int fitListFontSize(const std::function<QSizeF(int)> &size, double rowH, int btnW,
                    int maxPoints = 1000);

// The smallest caption a room can read in a list; a caption too wide at it is elided.
constexpr int kReadableListPoints = 14;
// The property that keeps a list button's whole caption when its text is elided.
constexpr const char *kFullCaption = "fullCaption";
// A list button's whole caption (its text unless elided).
QString fullCaption(const QWidget *button);

// How many buttons the column holds on the window as it is with captions of at least
// kReadableListPoints (never more than the array's elements).
int listRowsThatFit(MainScreen &main, ButtonArray &buttons);

// Places captions 1..count in the array as the column, with the fitted font, and shows
// them. The font never goes below kReadableListPoints: a caption that does not fit the
// button then ends in "…" (the whole name stays in its tooltip). Only the first
// listRowsThatFit() captions are placed. `placed(k)` runs for every button placed.
// Returns how many were placed.
int placeListColumn(MainScreen &main, ButtonArray &buttons, const QStringList &captions,
                    const std::function<void(int)> &placed = {});

// Hides every element 0..401 of the bank buttons and file tiles, and the KindPicker.
void hideListViews(MainScreen &main);

// Takes the text board away before a list shows: random tiles vanish one by one (about one
// and a half draws per tile, at most 150), then every board tile is hidden.
// `pauseMs` is the pause after each tile that vanishes.
void dissolveTextBoard(Contest &contest, MainScreen &main, int pauseMs);

// Closes the question page when one is open.
void closeQuestionPage(MainScreen &main);

// True when columns x rows is over the largest board; shows the message then.
bool refuseOversizedBoard(Contest &contest, MainScreen &main);
