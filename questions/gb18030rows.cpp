#include "questions/gb18030rows.h"

#include "common/legacycodec.h"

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
    std::vector<char16_t> pairs(size_t(kLeads * kTrails), 0);
    qsizetype at = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const qsizetype end = decoded.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            return; // not as expected: no table
        // One character that is a character: 0x7F as a trail, unassigned pairs and the
        // like come out otherwise and are left to the decoder.
        const char16_t c = end - at == 1 ? decoded.at(at).unicode() : 0;
        if (c != 0xFFFD && !QChar::isSurrogate(c) && c != '\n')
            pairs[i] = c;
        at = end + 1;
    }
    m_pairs = std::move(pairs);
}

void Gb18030Rows::appendSlow(QString &out, QByteArrayView bytes)
{
    if (!m_decoder.isValid()) {
        out += decodeGb18030(bytes);
        return;
    }
    // resize grows the text geometrically, not to the byte.
    const qsizetype at = out.size();
    out.resize(at + m_decoder.requiredSpace(bytes.size()));
    const QChar *end = m_decoder.appendToBuffer(out.data() + at, bytes);
    out.truncate(end - out.constData());
}

void Gb18030Rows::append(QString &out, QByteArrayView bytes)
{
    if (m_pairs.empty()) {
        appendSlow(out, bytes);
        return;
    }
    const qsizetype n = bytes.size();
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    // At most one character per byte.
    const qsizetype at = out.size();
    out.resize(at + n);
    char16_t *o = reinterpret_cast<char16_t *>(out.data()) + at;
    char16_t *const begin = o;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        if (b >= 0x81 && b <= 0xFE && i + 1 < n && s[i + 1] >= 0x40 && s[i + 1] <= 0xFE) {
            const char16_t c = m_pairs[size_t(b - 0x81) * kTrails + (s[i + 1] - 0x40)];
            if (c) {
                *o++ = c;
                i += 2;
                continue;
            }
        }
        break; // the rest of the piece goes to the decoder
    }
    out.truncate(at + (o - begin));
    if (i < n)
        appendSlow(out, bytes.sliced(i));
}
