#include "questions/questiontable.h"

#include <QCoreApplication>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace
{

// Calls `hit(i)` for every TAB and line feed of p[0, n) in order. A bank's fields are tens
// of characters long: eight at a time are looked at, most of them none of the two.
template <typename Hit>
void forEachTabOrLineFeed(const char16_t *p, qsizetype n, Hit &&hit)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi16(u'\t'), lf = _mm_set1_epi16(u'\n');
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        // Two mask bits a character.
        unsigned bits = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_cmpeq_epi16(v, lf))));
        while (bits) {
            hit(i + __builtin_ctz(bits) / 2);
            bits &= bits - 1;
            bits &= bits - 1;
        }
    }
#endif
    for (; i < n; ++i)
        if (p[i] == u'\t' || p[i] == u'\n')
            hit(i);
}

} // namespace

QuestionTable buildQuestionTable(const QString &text)
{
    QuestionTable table;
    table.m_text = text;
    const auto *p = reinterpret_cast<const char16_t *>(table.m_text.constData());
    const qsizetype n = table.m_text.size();
    // Rows are cut as splitBankRows says (at CR LF when the text holds one, else at LF),
    // in one pass over the text that finds the TABs and line feeds.
    const bool crlf = QStringView(table.m_text).contains(u"\r\n");
    // The cells are allocated once, for at most one row per line feed and the last: on a
    // sheet of a million rows they are the table's largest part.
    qsizetype lineFeeds = 0;
    forEachTabOrLineFeed(p, n, [&](qsizetype i) { lineFeeds += p[i] == u'\n'; });
    auto cells = std::make_shared<std::vector<QuestionTable::Cell>>();
    cells->reserve(size_t(lineFeeds + 1) * QuestionTable::kStored);
    int column = 0;
    qsizetype fieldStart = 0;
    auto field = [&](qsizetype end, quint32 spaces) {
        cells->push_back({qint32(fieldStart), quint32(end - fieldStart), spaces});
        ++column;
    };
    // The field the filler's first space joins is the row's last; then what the filler
    // alone provides: two spaces, then one space per field.
    auto endRow = [&](qsizetype end) {
        if (column < QuestionTable::kStored)
            field(end, 1);
        quint32 spaces = 2;
        for (; column < QuestionTable::kStored; ++column) {
            cells->push_back({-1, 0, spaces});
            spaces = 1;
        }
        column = 0;
    };
    forEachTabOrLineFeed(p, n, [&](qsizetype i) {
        if (p[i] == u'\t') {
            if (column < QuestionTable::kStored)
                field(i, 0);
            fieldStart = i + 1;
            return;
        }
        // Only CR LF pairs end a row in a text that holds one; a lone LF stays in its field.
        if (crlf && (i == 0 || p[i - 1] != u'\r'))
            return;
        endRow(crlf ? i - 1 : i);
        fieldStart = i + 1;
    });
    endRow(n);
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
