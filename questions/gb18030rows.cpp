#include "questions/gb18030rows.h"

#include "common/legacycodec.h"

#include <algorithm>

namespace
{

constexpr int kLeads = 0xFE - 0x81 + 1;
constexpr int kTrails = 0xFE - 0x40 + 1;

} // namespace

Gb18030Rows::Gb18030Rows() : m_decoder("GB18030")
{
    if (!m_decoder.isValid())
        return; // no table: every piece goes through decodeGb18030
    // Every lead and trail byte pair, each followed by a line feed (a byte no GB18030
    // character holds), decoded at once: what lies between two line feeds is the pair's.
    QByteArray all;
    all.reserve(kLeads * kTrails * 3);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            all.append(char(lead));
            all.append(char(trail));
            all.append('\n');
        }
    }
    const QString decoded = QStringDecoder("GB18030").decode(all);
    std::vector<char16_t> pairs(size_t(kLeads + 1) << 8, 0);
    qsizetype at = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const qsizetype end = decoded.indexOf(QLatin1Char('\n'), at);
            if (end < 0)
                return; // not as expected: no table
            // One character that is a character: 0x7F as a trail, unassigned pairs and
            // the like come out otherwise and are left to the decoder.
            const char16_t c = end - at == 1 ? decoded.at(at).unicode() : 0;
            if (c != 0xFFFD && !QChar::isSurrogate(c) && c != '\n')
                pairs[size_t(lead - 0x81) << 8 | size_t(trail)] = c;
            at = end + 1;
        }
    }
    m_pairs = std::move(pairs);
}

void GrowingText::grow(qsizetype n)
{
    // Doubling: the string is reallocated in place where the system can, so growing a
    // text of hundreds of megabytes moves no characters.
    m_text.resize(qMax(m_used + n, qMax<qsizetype>(2 * m_text.size(), 4096)));
}

QString GrowingText::take()
{
    m_text.truncate(m_used);
    m_text.squeeze();
    m_used = 0;
    return std::move(m_text);
}

namespace
{

// A cell's characters as the bank keeps them (TAB a space, CR LF a line feed), in place:
// the end of what is kept. `text` is set when anything but spaces, TABs and line ends
// is there.
char16_t *keepInColumn(char16_t *from, char16_t *end, bool &text)
{
    char16_t *out = from;
    for (char16_t *p = from; p < end; ++p) {
        char16_t u = *p;
        if (u == u'\r' && p + 1 < end && p[1] == u'\n')
            continue;
        if (u == u'\t')
            u = u' ';
        else if (u != u' ' && u != u'\r' && u != u'\n')
            text = true;
        *out++ = u;
    }
    return out;
}

} // namespace

bool Gb18030Rows::appendSlow(GrowingText &out, QByteArrayView bytes)
{
    bool text = false;
    if (!m_decoder.isValid()) {
        const QString decoded = decodeGb18030(bytes);
        char16_t *at = out.room(decoded.size());
        std::copy_n(decoded.utf16(), decoded.size(), at);
        out.wrote(keepInColumn(at, at + decoded.size(), text) - at);
        return text;
    }
    // Decoded with a TAB after it, which ends what the cell left unfinished as the TAB
    // or the line end after the cell does when its row is decoded whole; the TAB is not
    // kept.
    m_rest.resize(0);
    m_rest.append(bytes);
    m_rest.append('\t');
    char16_t *at = out.room(m_decoder.requiredSpace(m_rest.size()));
    auto *end = reinterpret_cast<char16_t *>(
        m_decoder.appendToBuffer(reinterpret_cast<QChar *>(at), m_rest));
    if (end > at && end[-1] == u'\t')
        --end;
    out.wrote(keepInColumn(at, end, text) - at);
    return text;
}

bool Gb18030Rows::appendCell(GrowingText &out, QByteArrayView bytes)
{
    if (m_pairs.empty())
        return appendSlow(out, bytes);
    const qsizetype n = bytes.size();
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    // At most one character per byte.
    char16_t *const begin = out.room(n);
    char16_t *o = begin;
    const char16_t *const pairs = m_pairs.data();
    bool text = false;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b >= 0x81) {
            // The bulk of a Chinese bank, so asked first. (A lead of 0xFF has a row of
            // zeros.)
            if (i + 1 == n)
                break;
            const char16_t c = pairs[size_t(b - 0x81) << 8 | s[i + 1]];
            if (!c)
                break;
            *o++ = c;
            text = true;
            i += 2;
            continue;
        }
        if (b > ' ') {
            if (b == 0x80)
                break;
            *o++ = b;
            text = true;
            ++i;
            continue;
        }
        ++i;
        if (b == '\t') {
            *o++ = u' ';
        } else if (b == '\r' && i < n && s[i] == '\n') {
            // The line feed that follows is kept.
        } else {
            *o++ = b;
            text = text || (b != ' ' && b != '\r' && b != '\n');
        }
    }
    // Anything left goes to the decoder.
    out.wrote(o - begin);
    if (i < n)
        text = appendSlow(out, bytes.sliced(i)) || text;
    return text;
}
