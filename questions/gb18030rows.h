#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <vector>

// A text written at its end a few characters at a time, millions of times: the string's
// size runs ahead of what is written, so it is resized a few dozen times in all, not at
// every append. take() gives the text without the room left over.
class GrowingText
{
public:
    qsizetype size() const { return m_used; }
    // Room for n more characters at the end, valid until the next call that grows it.
    char16_t *room(qsizetype n)
    {
        if (m_text.size() - m_used < n)
            grow(n);
        return reinterpret_cast<char16_t *>(m_text.data()) + m_used;
    }
    // n characters were written at room().
    void wrote(qsizetype n) { m_used += n; }
    void append(QStringView s)
    {
        std::copy_n(s.utf16(), s.size(), room(s.size()));
        m_used += s.size();
    }
    void truncate(qsizetype n) { m_used = qMin(n, m_used); }
    QStringView mid(qsizetype from) const { return QStringView(m_text).mid(from, m_used - from); }
    QString take();

private:
    void grow(qsizetype n);

    QString m_text;
    qsizetype m_used = 0;
};

// Decodes the cells of a bank's rows, text in the legacy code page (GB18030), one by one
// onto the end of the bank's text, as decodeGb18030 would decode the whole row. ASCII and
// the two-byte characters (all of GBK, the bulk of any Chinese bank) go through a table
// that the code page's own decoder filled once; anything else (four-byte characters,
// bytes that are no character) goes to that decoder with the rest of its cell.
class Gb18030Rows
{
public:
    Gb18030Rows();
    // Appends one cell as the bank keeps it: a TAB inside it becomes a space and a CR LF a
    // line feed, so that the cell stays in its column and row. True when the cell holds
    // anything but spaces, TABs and line ends.
    bool appendCell(GrowingText &out, QByteArrayView bytes);

private:
    bool appendSlow(GrowingText &out, QByteArrayView bytes);

    QStringDecoder m_decoder;
    QByteArray m_rest; // what goes to the decoder, kept for its room
    // (lead - 0x81) * 256 + trail: the character, 0 where the decoder is asked (and for
    // every byte that is no trail), so a pair is looked up without checking its trail.
    std::vector<char16_t> m_pairs;
};
