#pragma once

#include "questions/questiontable.h" // trimSpaces
#include "show/question.h"           // answerLine, the countdown and buzz-in texts

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// Computations of the question page, free of widgets. Geometry is in twips
// (15 twips per pixel at 96 dpi).

// The text of a text question: the question, then options A to E, one per line (CR LF),
// trimmed of surrounding spaces, with runs of line breaks (empty lines) collapsed to one.
QString questionPageText(const QString &question, const QStringList &optionsAToE);
// The same for a row of a bank (question in column G, options in A to E); empty for a row
// outside the table.
QString rowPageText(const QuestionTable &table, int row);

// Windows virtual-key code of a Qt key as the key handler expects it: F1..F12 give
// 112..123, K gives 75; 0 for any other key.
int virtualKeyCode(int qtKey);

struct PageGeometryInput {
    int outerWidth = 0;   // W: the window's outer size
    int outerHeight = 0;  // H
    int clientHeight = 0; // CH
    QSize answerButton, countdownButton, closeButton, buzzButton;
    QSize screen; // whole screen
};

struct PageGeometry {
    QRect label1;
    QRect answerButton, countdownButton, closeButton, buzzButton;
    QRect player; // also where a picture question's picture goes
};

// Label1 takes 90 % of the window, centred; the buttons stand in one row at the bottom
// right ("准备抢答", "开始计时", "答案", "关闭", 100 twips apart); the player takes 60 % of
// the screen, centred, 500 twips above the middle.
PageGeometry pageGeometry(const PageGeometryInput &in);

// A label of the given size centred on the window.
QPoint centredOn(QSize window, QSize label);
// A label of the given height placed `gap` above the anchor, aligned with its left edge.
QPoint placedAbove(const QRect &anchor, int labelHeight, int gap);

// Whether `text`, wrapped at word breaks as Label1 wraps it, fits a box of `box` pixels
// at `font`.
bool textFitsBox(const QFont &font, QSize box, const QString &text);

// The largest point size from 1 to `chosen` at which `fits` holds (sizes that fit form a
// run from 1 upwards); 1 when none fits.
int fittingPointSize(int chosen, const std::function<bool(int)> &fits);
