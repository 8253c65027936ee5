#include "questions/questiontable.h"

#include <QCoreApplication>

QString QuestionTable::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kStored)
        return QString();
    const Cell &c = m_cells[size_t(row) * kStored + size_t(column)];
    QString out;
    out.reserve(c.length + c.spaces);
    if (c.offset >= 0)
        out.append(QStringView(m_text).mid(c.offset, c.length));
    out.append(QString(c.spaces, QLatin1Char(' ')));
    return out;
}

std::vector<QStringView> splitBankRows(QStringView text)
{
    std::vector<QStringView> rows;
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
            rows.push_back(text.mid(start, i - 1 - start));
        } else {
            rows.push_back(text.mid(start, i - start));
        }
        start = i + 1;
    }
    rows.push_back(text.mid(start));
    return rows;
}

QuestionTable buildQuestionTable(const QString &text)
{
    QuestionTable table;
    table.m_text = text;
    const std::vector<QStringView> rows = splitBankRows(table.m_text);
    table.m_cells.reserve(rows.size() * QuestionTable::kStored);
    const QChar *base = table.m_text.constData();
    for (QStringView row : rows) {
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
            table.m_cells.push_back(
                {qint32(rowOffset + fieldStart), qint32(i - fieldStart), last ? 1 : 0});
            ++column;
            fieldStart = i + 1;
        }
        // What the filler alone provides: two spaces, then one space per field.
        int spaces = 2;
        while (column < QuestionTable::kStored) {
            table.m_cells.push_back({-1, 0, spaces});
            spaces = 1;
            ++column;
        }
    }
    return table;
}

QString questionListEntry(const QuestionTable &table, int row)
{
    return QCoreApplication::translate("QuestionTable", "第%1题：%2")
        .arg(QString::number(row + 1), table.cell(row, 6));
}

QStringList questionListEntries(const QuestionTable &table)
{
    QStringList out;
    const int n = table.rowCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(questionListEntry(table, i));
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
