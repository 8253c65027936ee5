#include "app/pagefitrule.h"

#include "page/pagetext.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace
{

// Shaping moves a run's width away from the sum of its characters' widths: each glyph's
// advance may be rounded to the pixel (half a pixel each way), kerning and ligatures take
// or add a little. The bounds below allow more than that; beyond them the layout decides.
constexpr double kGlyphSlackPixels = 0.5;
constexpr double kKerningSlack = 0.03;
constexpr double kWidthSlackPixels = 2;

QRect laidOutRect(const QFont &font, QSize box, const QString &text)
{
    return QFontMetrics(font).boundingRect(QRect(QPoint(), box),
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

} // namespace

PageFitRule::PageFitRule(const QFont &font, QSize box)
    : m_font(font), m_box(box), m_widths(0x10000)
{
    // Line heights as the layout stacks them: the most lines of "x" that fit the box.
    m_lineHeight = laidOutRect(m_font, m_box, QStringLiteral("x")).height();
    QString lines = QStringLiteral("x");
    while (m_lineHeight > 0 && laidOutRect(m_font, QSize(m_box.width(), 1 << 24), lines).height() <=
                                   m_box.height()) {
        ++m_maxLines;
        lines += QStringLiteral("\r\nx");
    }
}

const PageFitRule::Width &PageFitRule::measure(char16_t ch)
{
    Width &w = m_widths[ch];
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xD800 && ch < 0xE000) ||
        ch == 0x2028 || ch == 0x2029 || ch == 0x00AD || ch == 0x200B) {
        // Controls, surrogates, odd breaks: the whole layout knows them. Never plain, so
        // a text holding one goes to the layout.
        w.advance = 0;
        w.plain = false;
        return w;
    }
    const QString s(1, QChar(ch));
    w.advance = float(QFontMetricsF(m_font).horizontalAdvance(s));
    // A character drawn from another font may make its line taller.
    w.plain = laidOutRect(m_font, QSize(1 << 24, 1 << 24), s).height() == m_lineHeight;
    return w;
}

// Lines of one paragraph laid out at the box's width, as textFitsBox's layout breaks them,
// and the widest line's natural width.
PageFitRule::Paragraph PageFitRule::layOut(QStringView paragraph)
{
    const QString key = paragraph.toString();
    if (auto it = m_paragraphs.constFind(key); it != m_paragraphs.constEnd())
        return *it;
    Paragraph result;
    QTextLayout layout(key, m_font);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(m_box.width());
        ++result.lines;
        result.widest = std::max(result.widest, line.naturalTextWidth());
    }
    layout.endLayout();
    ++m_laidOut;
    // Options and answer lines come back often; questions seldom. Bounded all the same.
    if (m_paragraphs.size() > 100000)
        m_paragraphs.clear();
    m_paragraphs.insert(key, result);
    return result;
}

// The most lines a paragraph can wrap into, or 0 when the widths cannot tell. The lines
// are filled from the widest each character may come out, breaking only between two
// ideographs (always a break in the layout too): the layout, with narrower characters
// and more places to break, ends every line at the same place or later, so it needs no
// more lines than these. A space is taken only well inside the first line ("1. 关于…") or
// at the paragraph's end: where a line ends at a space, the layout may end it a pixel
// past the box.
int PageFitRule::wrappedLinesAtMost(const char16_t *p, const char16_t *end)
{
    const double boxWidth = m_box.width();
    auto high = [](double total, int glyphs) {
        return total * (1 + kKerningSlack) + glyphs * kGlyphSlackPixels + kWidthSlackPixels;
    };
    auto ideograph = [](char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; };
    int lines = 1;
    double lineTotal = 0; // the current line up to its last break
    int lineGlyphs = 0;
    double runTotal = 0; // since the last break
    int runGlyphs = 0;
    bool spaceInRun = false;
    // Spaces that end the paragraph (a question's own) start no line of their own.
    const char16_t *text = end;
    while (text != p && text[-1] == u' ')
        --text;
    double tailTotal = 0;
    for (const char16_t *c = text; c != end; ++c)
        tailTotal += width(*c).advance;
    const int tailGlyphs = int(end - text);
    for (const char16_t *c = p; c != text; ++c) {
        if (c != p && ideograph(c[-1]) && ideograph(*c)) {
            // A break before *c: the run so far joins the line, or starts the next one.
            if (high(lineTotal + runTotal, lineGlyphs + runGlyphs) >= boxWidth) {
                if (spaceInRun)
                    return 0;
                ++lines;
                lineTotal = 0;
                lineGlyphs = 0;
            }
            lineTotal += runTotal;
            lineGlyphs += runGlyphs;
            runTotal = 0;
            runGlyphs = 0;
            spaceInRun = false;
        }
        if (*c == u' ') {
            if (lines > 1)
                return 0;
            spaceInRun = true;
        }
        runTotal += width(*c).advance;
        ++runGlyphs;
        if (high(runTotal, runGlyphs) >= boxWidth)
            return 0; // a run wider than the box: the layout breaks it where it can
    }
    if (spaceInRun)
        return 0;
    runTotal += tailTotal;
    runGlyphs += tailGlyphs;
    if (high(runTotal, runGlyphs) >= boxWidth)
        return 0;
    if (high(lineTotal + runTotal, lineGlyphs + runGlyphs) >= boxWidth)
        ++lines;
    return lines;
}

int PageFitRule::judge(const QString &text)
{
    if (m_lineHeight <= 0)
        return -1;
    const double boxWidth = m_box.width();
    int lines = 0;       // at least, or exactly while no paragraph was bounded
    int linesAtMost = 0; // how many more lines the bounded paragraphs may need
    const char16_t *begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *p = begin;
    const char16_t *end = p + text.size();
    for (;;) {
        // One paragraph: up to "\r\n" or the end.
        double total = 0;  // its width
        double spaces = 0; // width of its spaces (a break may swallow them)
        int glyphs = 0;
        const char16_t *q = p;
        for (; q != end && *q != u'\r'; ++q) {
            const char16_t c = *q;
            // Not plain: a character that may make its line taller, or one the whole
            // layout must see (controls, surrogates, odd breaks).
            const Width &w = width(c);
            if (!w.plain)
                return -1;
            total += w.advance;
            ++glyphs;
            if (c == u' ')
                spaces += w.advance;
        }
        const double high =
            total * (1 + kKerningSlack) + glyphs * kGlyphSlackPixels + kWidthSlackPixels;
        if (high < boxWidth) {
            ++lines; // one line, narrower than the box
        } else {
            // Too tall however it wraps: no layout needed.
            const double low = (total - spaces) * (1 - kKerningSlack) -
                               glyphs * kGlyphSlackPixels - kWidthSlackPixels;
            if (lines + std::max(1, int(std::ceil(low / boxWidth))) > m_maxLines)
                return 0;
            // Sure to fit in few enough lines: no layout needed, the lines counted stay
            // within bounds (at least, at most) until the end says which way it goes.
            const int most = wrappedLinesAtMost(p, q);
            if (most > 0 && lines + linesAtMost + most <= m_maxLines) {
                const int least = std::max(1, int(std::ceil(low / boxWidth)));
                lines += least;
                linesAtMost += most - least;
            } else {
                // Wrapped lines are laid out: one may come out a fraction of a pixel wider
                // than the box, which no sum of widths tells.
                const Paragraph laid = layOut(QStringView(p, q));
                if (laid.widest > boxWidth)
                    return 0;
                lines += std::max(1, laid.lines);
            }
        }
        if (lines > m_maxLines)
            return 0;
        if (q == end)
            break;
        if (q + 1 == end || q[1] != u'\n')
            return -1; // a lone CR
        p = q + 2;
    }
    return lines + linesAtMost <= m_maxLines ? 1 : -1;
}

bool PageFitRule::fits(const QString &text)
{
    const int sure = judge(text);
    if (sure >= 0)
        return sure == 1;
    ++m_laidOut;
    return textFitsBox(m_font, m_box, text);
}
