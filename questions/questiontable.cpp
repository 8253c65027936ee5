#include "questions/questiontable.h"

#include <QCoreApplication>

#include <algorithm>

QString QuestionTable::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kStored)
        return QString();
    const Cell &c = (*m_cells)[size_t(row) * kStored + size_t(column)];
    const qsizetype length = c.offset >= 0 ? qsizetype(c.length) : 0;
    QString out(length + c.spaces, Qt::Uninitialized);
    QChar *p = out.data();
    if (length)
        std::copy_n(m_text.constData() + c.offset, length, p);
    std::fill_n(p + length, c.spaces, QLatin1Char(' '));
    return out;
}

QStringView QuestionTable::field(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kStored)
        return {};
    const Cell &c = (*m_cells)[size_t(row) * kStored + size_t(column)];
    if (c.offset < 0)
        return {};
    return QStringView(m_text).mid(c.offset, qsizetype(c.length));
}

namespace
{

// Calls `row` with each row of a bank text in turn, cut as splitBankRows says.
template <typename Row>
void forEachBankRow(QStringView text, Row &&row)
{
    const bool crlf = text.contains(u"\r\n");
    const qsizetype n = text.size();
    const QChar *p = text.data();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != u'\n')
            continue;
        if (crlf) {
            // Only CR LF pairs end a row; a lone LF stays in its field.
            if (i == 0 || p[i - 1] != u'\r')
                continue;
            row(text.mid(start, i - 1 - start));
        } else {
            row(text.mid(start, i - start));
        }
        start = i + 1;
    }
    row(text.mid(start));
}

} // namespace

std::vector<QStringView> splitBankRows(QStringView text)
{
    std::vector<QStringView> rows;
    forEachBankRow(text, [&rows](QStringView row) { rows.push_back(row); });
    return rows;
}

QuestionTable buildQuestionTable(const QString &text)
{
    QuestionTable table;
    table.m_text = text;
    // One pass to count the rows, so that the cells are allocated once: on a sheet of a
    // million rows they are the table's largest part.
    qsizetype rows = 0;
    forEachBankRow(table.m_text, [&rows](QStringView) { ++rows; });
    auto cells = std::make_shared<std::vector<QuestionTable::Cell>>();
    cells->reserve(size_t(rows) * QuestionTable::kStored);
    const QChar *base = table.m_text.constData();
    forEachBankRow(table.m_text, [&](QStringView row) {
        const qsizetype rowOffset = row.data() - base;
        const qsizetype n = row.size();
        const QChar *p = row.data();
        int column = 0;
        qsizetype fieldStart = 0;
        // Fields of the row itself; the one the filler's first space joins is the last.
        for (qsizetype i = 0; i <= n && column < QuestionTable::kStored; ++i) {
            if (i < n && p[i] != u'\t')
                continue;
            const bool last = i == n;
            cells->push_back({qint32(rowOffset + fieldStart), quint32(i - fieldStart),
                              last ? 1u : 0u});
            ++column;
            fieldStart = i + 1;
        }
        // What the filler alone provides: two spaces, then one space per field.
        int spaces = 2;
        while (column < QuestionTable::kStored) {
            cells->push_back({-1, 0, quint32(spaces)});
            spaces = 1;
            ++column;
        }
    });
    table.m_cells = std::move(cells);
    return table;
}

QString questionListEntryPattern()
{
    return QCoreApplication::translate("QuestionTable", "第%1题：%2");
}

QString questionListEntry(const QString &pattern, const QuestionTable &table, int row)
{
    return pattern.arg(QString::number(row + 1), table.cell(row, 6));
}

QString questionListEntry(const QuestionTable &table, int row)
{
    return questionListEntry(questionListEntryPattern(), table, row);
}

QStringList questionListEntries(const QuestionTable &table)
{
    // The pattern is looked up once, not once a row.
    const QString pattern = questionListEntryPattern();
    QStringList out;
    const int n = table.rowCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(questionListEntry(pattern, table, i));
    return out;
}

QString trimSpaces(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}
