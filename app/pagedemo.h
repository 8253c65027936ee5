#pragma once

#include <QString>

class Contest;
class QuestionPage;

// A question page put on screen without the host's clicks, so it can be looked at
// headless (--screenshot): a sample question, or tile N of the current bank, optionally
// with the answer revealed, a countdown under way or a buzz-in result.
struct PageDemo {
    int tile = 0; // > 0: that tile of the current bank; 0: the sample question
    bool reveal = false;
    double countdownElapsed = -1; // >= 0: countdown started this many seconds ago
    int buzzStation = 0;          // 1..12: that station won; -1..-12: that station fouled
};

QuestionPage *showDemoPage(Contest &contest, const PageDemo &demo);
