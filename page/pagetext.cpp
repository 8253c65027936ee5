#include "page/pagetext.h"

#include <QFontMetrics>
#include <QtGlobal>

namespace
{
const QString kCrLf = QStringLiteral("\r\n");
}

QString questionPageText(const QString &question, const QStringList &optionsAToE)
{
    // One buffer, trimmed and collapsed in place: the bank check builds this text for
    // every row of a bank.
    qsizetype size = question.size() + 5 * kCrLf.size();
    for (int i = 0; i < 5 && i < optionsAToE.size(); ++i)
        size += optionsAToE.at(i).size();
    QString text;
    text.reserve(size);
    text += question;
    for (int i = 0; i < 5; ++i) {
        text += kCrLf;
        if (i < optionsAToE.size())
            text += optionsAToE.at(i);
    }
    // Spaces around the whole text go; then a run of line breaks becomes one. CR LF pairs
    // never overlap, so a run is a sequence of adjacent pairs, and dropping a pair beside
    // another makes no new one.
    QChar *d = text.data();
    qsizetype begin = 0, end = text.size();
    while (begin < end && d[begin] == u' ')
        ++begin;
    while (end > begin && d[end - 1] == u' ')
        --end;
    qsizetype out = 0;
    bool afterBreak = false;
    for (qsizetype i = begin; i < end;) {
        if (d[i] == u'\r' && i + 1 < end && d[i + 1] == u'\n') {
            if (!afterBreak) {
                d[out++] = u'\r';
                d[out++] = u'\n';
            }
            afterBreak = true;
            i += 2;
        } else {
            d[out++] = d[i++];
            afterBreak = false;
        }
    }
    text.truncate(out);
    return text;
}

QString rowPageText(const QuestionTable &table, int row)
{
    if (row < 0 || row >= table.rowCount())
        return QString();
    QStringList options;
    for (int c = 0; c < 5; ++c)
        options.append(table.cell(row, c));
    return questionPageText(table.cell(row, 6), options);
}

int virtualKeyCode(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 112 + (qtKey - Qt::Key_F1);
    if (qtKey == Qt::Key_K)
        return 75;
    return 0;
}

PageGeometry pageGeometry(const PageGeometryInput &in)
{
    PageGeometry g;
    const int lw = qRound(0.9 * in.outerWidth);
    const int lh = qRound(0.9 * in.outerHeight);
    g.label1 = QRect((in.outerWidth - lw) / 2, (in.outerHeight - lh) / 2, lw, lh);

    const QSize c = in.closeButton;
    g.closeButton = QRect(in.outerWidth - c.width() - 300, in.clientHeight - c.height() - 700,
                          c.width(), c.height());
    const int top = g.closeButton.top();
    g.answerButton = QRect(g.closeButton.left() - in.answerButton.width() - 100, top,
                           in.answerButton.width(), in.answerButton.height());
    g.countdownButton = QRect(g.answerButton.left() - in.countdownButton.width() - 100, top,
                              in.countdownButton.width(), in.countdownButton.height());
    g.buzzButton = QRect(g.countdownButton.left() - in.buzzButton.width() - 100, top,
                         in.buzzButton.width(), in.buzzButton.height());

    const int pw = qRound(0.6 * in.screen.width());
    const int ph = qRound(0.6 * in.screen.height());
    g.player = QRect((in.screen.width() - pw) / 2, (in.screen.height() - ph) / 2 - 500, pw, ph);
    return g;
}

QPoint centredOn(QSize window, QSize label)
{
    return QPoint((window.width() - label.width()) / 2, (window.height() - label.height()) / 2);
}

QPoint placedAbove(const QRect &anchor, int labelHeight, int gap)
{
    return QPoint(anchor.left(), anchor.top() - labelHeight - gap);
}

int fittingPointSize(int chosen, const std::function<bool(int)> &fits)
{
    if (chosen <= 1 || fits(chosen))
        return qMax(1, chosen);
    int lo = 1, hi = chosen - 1; // the answer lies in [lo, hi]
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool textFitsBox(const QFont &font, QSize box, const QString &text)
{
    const QRect need = QFontMetrics(font).boundingRect(
        QRect(QPoint(), box), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return need.width() <= box.width() && need.height() <= box.height();
}
