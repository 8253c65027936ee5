#pragma once

#include "questions/bankcheck.h"

#include <QFont>
#include <QSize>

class Contest;
class MainScreen;

// Whether a question with its options and answer line fits a question page of `page`
// pixels at `font`, as the page lays it out (Label1 takes 90 % of the page).
PageFit pageFitAt(const QFont &font, QSize page);

// `quizmara --check-bank FILE [--json]`: prints the check (JSON or a report) on standard
// output; 0 without errors, 1 with errors, 2 when the file cannot be read as a bank.
int runBankCheckCommand(Contest &contest, const QString &file, bool json);
// `quizmara --answer-sheet OUT.pdf FILE`: 0 when written, 2 otherwise.
int runAnswerSheetCommand(const QString &bankFile, const QString &pdf);

// The host's answer sheet: every question with its number, options and answer, as a PDF.
bool writeAnswerSheet(const QuestionTable &table, const QString &title, const QString &pdf);

// The "检查题库" and "打印答案单" items of the text-bank menu.
void installBankCheckCommands(Contest &contest, MainScreen &main);
