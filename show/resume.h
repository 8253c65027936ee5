#pragma once

#include "show/journal.h"
#include "show/scores.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Where a show that ended without its clean end stood, read back from its journal: the
// bank and board last shown and the question page that was open, with what the audience
// saw on it, and the scores.
struct ResumePoint {
    QString bank; // the bank of 文字题 whose board was last built or picked
    int tile = 0; // the text tile whose page was open; 0: no page open
    bool answerShown = false;
    // The countdown as it was last seen: the hundredths it showed, and whether it ran
    // out. Nothing when it never ran on that page.
    std::optional<int> countdownHundredths;
    bool timeUp = false;
    // A countdown that was still running: how long it had run by the last event (-1: none).
    qint64 countdownRunningMs = -1;
    int buzzStation = 0; // the station that won (positive) or fouled (negative); 0: none
    // The score changes that stood, oldest first: the totals and the undo stack.
    std::vector<ScoreChange> scores;

    bool isEmpty() const { return bank.isEmpty() && scores.empty(); }
};

ResumePoint resumePointOf(const std::vector<Journal::Event> &events);

// The broken-off show to offer back at a start, if any: the newest show that recorded
// something to put back, when it has no clean end, and has not been settled. Shows that
// recorded nothing (a start stopped at the resume question) are passed over, cleanly
// ended or not. A show is settled once a later start resumed it to the end or the
// host declined it ("resume_decided", from_show). A show that died while it was putting
// an earlier one back ("resume_started" without its own "resume_decided") took nothing
// over: the earlier one is still the one to offer. `current` is the show just started.
std::optional<qint64> showToOffer(const std::vector<Journal::ShowRow> &shows,
                                  const std::vector<Journal::Event> &resumeEvents, qint64 current,
                                  const std::function<bool(qint64 show)> &recordedSomething);
