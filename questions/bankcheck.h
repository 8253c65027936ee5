#pragma once

#include "questions/bankfile.h"
#include "questions/questiontable.h"

#include <QString>

#include <functional>
#include <vector>

// A check of a bank before the show: what would go wrong in front of the audience.

struct BankProblem {
    int row = 0;        // bank row from 1, as a spreadsheet numbers it; 0: the file as a whole
    bool error = false; // an error spoils a question; a warning only looks wrong
    QString message;
};

struct BankCheck {
    QString file;
    QString kind;     // "text", "csv", "workbook" or "folder"
    QString encoding; // text and CSV banks
    QString detail;   // workbooks read with a failure: the library's account (English)
    QuestionTable table;
    int questions = 0; // rows holding a question text (folder: question files)
    std::vector<BankProblem> problems;
    bool readable = true; // false: nothing could be read as a bank (exit 2)

    int errorCount() const;
};

// Whether a question with its options and answer line fits the question page at the
// current question font; empty: not checked.
using PageFit = std::function<bool(const QString &question, const QStringList &optionsAToE,
                                   const QString &answer)>;

// Reads `path` exactly as the program opens it as a bank and checks it; a folder of
// picture, audio-video or document questions is checked for its answer files.
BankCheck checkBankFile(const QString &path, const PageFit &fits = {});
// The checks on a table already read.
std::vector<BankProblem> checkQuestionTable(const QuestionTable &table, const PageFit &fits = {});

// One JSON object (UTF-8): file, kind, encoding, table (every row, nine columns, as the
// board uses it), questions and problems.
QByteArray bankCheckJson(const BankCheck &check);
// A report for a person, in the interface language.
QString bankCheckReport(const BankCheck &check);
