#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStringView>

#include <vector>

// Whether a text fits a box as textFitsBox() lays it out (word wrap, lines broken at
// "\r\n"), with the same answer at a fraction of the cost: a paragraph that is surely
// narrower than the box counts one line from cached character widths, a text surely too
// tall is refused from them, and only the paragraphs that wrap are laid out, each distinct
// one once. One rule per font and box; not shared
// between threads.
class PageFitRule
{
public:
    PageFitRule(const QFont &font, QSize box);

    bool fits(const QString &text);

    // Layouts made so far, of whole texts or of single wrapped paragraphs.
    int laidOut() const { return m_laidOut; }

private:
    struct Width {
        float advance = -1; // -1: not measured yet
        bool plain = false; // a line holding it is as tall as any other line, and it is no
                            // control or odd break that only the layout handles
    };
    struct Paragraph {
        int lines = 0;
        qreal widest = 0;
    };
    const Width &width(char16_t ch)
    {
        const Width &w = m_widths[ch];
        return w.advance >= 0 ? w : measure(ch);
    }
    const Width &measure(char16_t ch);
    Paragraph layOut(QStringView paragraph);
    int wrappedLinesAtMost(const char16_t *begin, const char16_t *end);
    // The sure answer from the widths: 1 fits, 0 does not, -1 too close to tell.
    int judge(const QString &text);

    QFont m_font;
    QSize m_box;
    int m_lineHeight = 0;  // one line laid out alone
    int m_maxLines = 0;    // most lines of that height the box holds
    std::vector<Width> m_widths; // by UTF-16 unit
    QHash<QString, Paragraph> m_paragraphs;
    int m_laidOut = 0;
};
