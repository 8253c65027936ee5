#pragma once

#include "show/journal.h"
#include "show/scores.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The contest report: what each show of the journal did, question by question, read from
// its events and the install folder's banks. The files (HTML, CSV, PDF) are written by
// the app; this is their content.

// One opened question of a show, in the order the host opened them.
struct ReportQuestion {
    QString kind; // "text", "picture", "media", "custom"
    int tile = 0;
    QString bank;     // text questions: the bank the board was built from
    QString question; // the question text, or the file's name for the other kinds
    QStringList options;
    QString answer;
    // Text questions: the bank file is gone, or its question at this row is not the one
    // asked; question and answer are then left empty rather than guessed.
    bool bankChanged = false;
    bool answerShown = false;

    int winner = 0;                 // station, 0: nobody won the buzz-in
    int runnerUp = 0;               // the first station too late after the winner
    std::optional<qint64> marginMs; // the winner's lead over the runner-up
    std::vector<int> fouls;         // stations that pressed too early

    enum class Countdown { None, Running, Stopped, TimeUp };
    Countdown countdown = Countdown::None;
    std::optional<int> remainingHundredths; // where a stopped countdown stood

    // Points given (positive) or taken on this question's page: station and amount, in
    // the order given, without those taken back.
    std::vector<std::pair<int, int>> points;
};

struct ReportPick {
    int ticks = 0;
    int tile = 0; // 0: the pick lit no tile
};

struct ReportLot {
    QString number;
    double smallest = 0;
    double largest = 0;
};

struct ShowReport {
    qint64 show = 0;
    QString started; // wall time, "yyyy-MM-dd HH:mm:ss"
    QString ended;   // empty: the show has no clean end
    QStringList banks;
    std::vector<ReportQuestion> questions;
    std::vector<ReportPick> picks;
    std::vector<ReportLot> lots;
    // The scores, when the show kept any: the stations' names and teams as last set up,
    // and every station's total at the end (or the break).
    bool scored = false;
    ScoreSetup scoreSetup;
    StationTotals totals{};
};

// The shows of `events` (one journal's, in seq order) with their questions; text
// questions are looked up in the bank files of `installRoot`/文字题, the other kinds'
// file names in their folders.
std::vector<ShowReport> buildShowReports(const std::vector<Journal::Event> &events,
                                         const QString &installRoot);

// How the report says things, the same in every format.
// "F3"; with scores kept, the name the host gave the station ("红队"), if any.
QString stationName(int station, const ScoreSetup *names = nullptr);
// Option `index` (0: A) as the report lists it: "A、心脏"; an option that already starts
// with its own letter ("A．心脏", "b) 肝") keeps it, rather than "A、A．心脏".
QString optionLine(int index, const QString &option);
QString kindCaption(const QString &kind);             // "文字题", "图片题", ...
// "领先 F7 14 毫秒"; empty when unknown. "F5 犯规、F2 犯规". Stations by `names` as above.
QString marginText(const ReportQuestion &q, const ScoreSetup *names = nullptr);
QString foulsText(const ReportQuestion &q, const ScoreSetup *names = nullptr);
QString countdownResultText(const ReportQuestion &q); // "时间到", "停在 12.34 秒"
QString bankChangedText();                            // "（题库已改动）"
QString showTitle(const ShowReport &report);
// "张伟 +10、3号台 -5"
QString pointsText(const ReportQuestion &q, const ShowReport &report);
// The stations with their totals, highest first: those set up or with points.
std::vector<std::pair<int, int>> rankedTotals(const ShowReport &report);
// The teams with their totals, highest first: index into scoreSetup.teams and total.
std::vector<std::pair<int, int>> rankedTeamTotals(const ShowReport &report);
