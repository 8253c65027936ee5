#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

// The questions of the current bank, one row per bank row, nine text columns:
// 0 to 4 options A to E, 5 the correct answer, 6 the question text, 7 the filler that
// takes an eighth field, 8 never written. Cells are kept as spans of the bank text,
// so a bank of tens of thousands of rows costs one copy of its text. The current bank's
// table is held by the show (show/show.h). Copies share the text and the cells, which
// never change once built: the question list keeps one of a million rows for free.
class QuestionTable
{
public:
    static constexpr int ColumnCount = 9;

    int rowCount() const { return m_cells ? int(m_cells->size() / kStored) : 0; }
    bool isEmpty() const { return rowCount() == 0; }
    // The cell's text; empty outside the table.
    QString cell(int row, int column) const;
    // The cell's text without the filler spaces that follow it, as a view of the bank
    // text (valid while the table lives): what cell() holds before its trailing spaces
    // from the filler, with no copy.
    QStringView field(int row, int column) const;

private:
    friend QuestionTable buildQuestionTable(const QString &text);
    static constexpr int kStored = 8; // column 8 is never written

    // 8 bytes: a sheet of a million rows holds eight million of them.
    struct Cell {
        qint32 offset;      // into m_text; -1 for a cell made only of filler spaces
        quint32 length : 30; // a field of a bank, far below the 2^30 characters this holds
        quint32 spaces : 2;  // filler spaces that follow: 0 to 2
    };
    static_assert(sizeof(Cell) == 8);
    QString m_text;
    std::shared_ptr<const std::vector<Cell>> m_cells;
};

// Spaces only, as the bank texts are padded with spaces; tabs and line breaks stay.
QString trimSpaces(const QString &text);

// How a bank text is cut into rows: at every CR LF when it holds one, otherwise at every
// LF (a bank saved on Linux or macOS). A text ending with a line end has one more, empty
// row. Pieces as spans of the text.
std::vector<QStringView> splitBankRows(QStringView text);

// Fills a table from a non-empty bank text. Every row gets the filler " \t  \t" and seven
// times " \t" appended before it is split at TAB, so the last field present ends with one
// space and missing fields hold one or two spaces.
QuestionTable buildQuestionTable(const QString &text);

// The question list's line for row i: "第" i+1 "题：" and the question text.
QString questionListEntry(const QuestionTable &table, int row);
QStringList questionListEntries(const QuestionTable &table);
// The same line with the translated pattern looked up beforehand, for many lines.
QString questionListEntryPattern();
QString questionListEntry(const QString &pattern, const QuestionTable &table, int row);
