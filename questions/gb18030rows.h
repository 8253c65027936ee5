#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <vector>

// Decodes text in the legacy code page (GB18030) piece by piece onto the end of one
// growing text, as decodeGb18030 would decode the whole. Pieces must end between
// characters (the bank's rows do: each ends with CR LF). ASCII and the two-byte
// characters (all of GBK, the bulk of any Chinese bank) go through a table that the
// code page's own decoder filled once; anything else (four-byte characters, bytes that
// are no character) goes to that decoder with the rest of its piece.
class Gb18030Rows
{
public:
    Gb18030Rows();
    void append(QString &out, QByteArrayView bytes);

private:
    void appendSlow(QString &out, QByteArrayView bytes);

    QStringDecoder m_decoder;
    // (lead - 0x81) * 191 + (trail - 0x40): the character, 0 where the decoder is asked.
    std::vector<char16_t> m_pairs;
};
