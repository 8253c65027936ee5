#include "questions/csvbank.h"

#include <QStringList>

namespace
{

constexpr int kBankColumns = 7;

QChar separatorOf(QStringView &text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QStringView first = end < 0 ? text : text.left(end);
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    if (first.size() == 5 && first.startsWith(QLatin1String("sep="), Qt::CaseInsensitive)) {
        text = end < 0 ? QStringView() : text.mid(end + 1);
        return first.at(4);
    }
    if (!first.contains(QLatin1Char(',')) && first.contains(QLatin1Char(';')))
        return QLatin1Char(';');
    return QLatin1Char(',');
}

// A TAB or CR LF inside a field would move the question into another column or row.
QString cellText(QString field)
{
    field.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    field.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return field;
}

} // namespace

QString csvToBankText(const QString &csv, bool points)
{
    QStringView text(csv);
    const QChar sep = separatorOf(text);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    QStringList record;
    QString field;
    bool quoted = false;   // inside a quoted field
    bool anything = false; // the record has begun
    auto endField = [&] {
        record.append(cellText(field));
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        for (int c = 0; c < kBankColumns; ++c) {
            if (c > 0)
                out.append(QLatin1Char('\t'));
            if (c < record.size())
                out.append(record[c]);
        }
        // A row without points keeps its seven fields.
        if (points && record.size() > kBankColumns && !record[kBankColumns].isEmpty())
            out.append(QLatin1Char('\t') + record[kBankColumns]);
        out.append(QLatin1String("\r\n"));
        record.clear();
        anything = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field.append(ch);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(ch);
            }
            continue;
        }
        if (ch == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            anything = true;
        } else if (ch == sep) {
            endField();
            anything = true;
        } else if (ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
            ++i;
            endRecord();
        } else if (ch == QLatin1Char('\n')) {
            endRecord();
        } else {
            field.append(ch);
            anything = true;
        }
    }
    // The last record needs no line end; a line end after it starts no new record.
    if (anything || !field.isEmpty() || !record.isEmpty())
        endRecord();
    return out;
}

QString tabTextToBankText(const QString &text)
{
    if (!text.startsWith(QLatin1Char('"')) && !text.contains(QLatin1String("\t\"")) &&
        !text.contains(QLatin1String("\n\"")))
        return text;
    const bool crlf = text.contains(QLatin1String("\r\n"));
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    QString field;
    bool quoted = false;
    bool fieldStart = true;
    auto endField = [&](QLatin1String after) {
        out.append(cellText(field));
        out.append(after);
        field.clear();
        fieldStart = true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch != QLatin1Char('"'))
                field.append(ch);
            else if (i + 1 < n && text[i + 1] == QLatin1Char('"'))
                field.append(text[++i]);
            else
                quoted = false;
            continue;
        }
        if (ch == QLatin1Char('"') && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (ch == QLatin1Char('\t')) {
            endField(QLatin1String("\t"));
        } else if (crlf && ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
            ++i;
            endField(QLatin1String("\r\n"));
        } else if (!crlf && ch == QLatin1Char('\n')) {
            endField(QLatin1String("\r\n"));
        } else {
            // Text after a closing quote belongs to the field, as the exporters read it.
            field.append(ch);
            fieldStart = false;
        }
    }
    // A quote that never closes is a quote the host typed, not the exporters' quoting.
    if (quoted)
        return text;
    out.append(cellText(field));
    return out;
}
