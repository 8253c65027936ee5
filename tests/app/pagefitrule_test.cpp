#include "app/pagefitrule.h"
#include "page/pagetext.h"
#include "show/question.h"

#include <QFont>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

namespace
{

// Question pages as banks hold them: Chinese questions with punctuation, Latin words and
// numbers, options from one character to a sentence, missing options; lengths spread
// around what a page holds at each font.
QString randomQuestion(QRandomGenerator &g, int length)
{
    static const QString han = QStringLiteral(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工"
        "也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小");
    static const QString punctuation = QStringLiteral("，。？！：；、（）《》“”…—");
    static const QStringList words = {
        QStringLiteral("DNA"),      QStringLiteral("Beijing"), QStringLiteral("the"),
        QStringLiteral("WWW"),      QStringLiteral("2008"),    QStringLiteral("3.14159"),
        QStringLiteral("fi"),       QStringLiteral("AVATAR"),  QStringLiteral("Wolfgang"),
        QStringLiteral("i"),        QStringLiteral("W"),       QStringLiteral("quizmaster"),
        QStringLiteral("(1+2)×3=9"), QStringLiteral("ä"),      QStringLiteral("Ω")};
    QString s;
    while (s.size() < length) {
        const int kind = g.bounded(10);
        if (kind < 6)
            s += han[g.bounded(int(han.size()))];
        else if (kind < 8)
            s += punctuation[g.bounded(int(punctuation.size()))];
        else
            s += QLatin1Char(' ') + words[g.bounded(int(words.size()))] +
                 (g.bounded(2) ? QStringLiteral(" ") : QString());
    }
    return s;
}

QString randomPage(QRandomGenerator &g, int longest)
{
    QStringList options;
    const int count = g.bounded(6);
    for (int i = 0; i < 5; ++i)
        options.append(i < count ? QStringLiteral("%1．").arg(QChar(u'A' + i)) +
                                       randomQuestion(g, 1 + g.bounded(longest / 3))
                                 : QString());
    const QString answer = g.bounded(4) ? QStringLiteral("A") : randomQuestion(g, 8);
    return questionPageText(randomQuestion(g, g.bounded(longest)), options) + answerLine(answer);
}

} // namespace

// Every text is judged as the page's own layout judges it; most are judged from the widths.
TEST(PageFitRule, SameAnswerAsTheLayoutAtEveryFontAndBox)
{
    struct Case {
        const char *family;
        double points; // 0: the default size
        bool bold;
        QSize box;
        int longest; // question lengths up to this, so that some fit and some do not
        int decidedByWidths; // at least this many of the texts need no layout
    };
    // All but the last: both answers come up. The last is a bank as the bank check sees it:
    // the default question font on a 1024 x 768 page, questions of up to 70 characters.
    const Case cases[] = {
        {"宋体", 0, false, {921, 691}, 4000, 0},  {"宋体", 28, false, {921, 691}, 260, 0},
        {"黑体", 40, true, {921, 691}, 150, 0},   {"宋体", 36, false, {1728, 972}, 400, 0},
        {"DejaVu Sans", 20, false, {600, 300}, 200, 0}, {"楷体", 24, true, {400, 900}, 300, 0},
        {"宋体", 0, false, {921, 691}, 70, 450},
    };
    QRandomGenerator g(31);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.points));
        QFont font{QString::fromUtf8(c.family)};
        if (c.points > 0)
            font.setPointSizeF(c.points);
        font.setBold(c.bold);
        PageFitRule rule(font, c.box);
        int fitting = 0;
        const int texts = 600;
        for (int i = 0; i < texts; ++i) {
            const QString text = randomPage(g, c.longest);
            const bool expected = textFitsBox(font, c.box, text);
            ASSERT_EQ(rule.fits(text), expected) << text.toStdString();
            fitting += expected ? 1 : 0;
        }
        if (c.decidedByWidths == 0) {
            EXPECT_GT(fitting, texts / 10);
            EXPECT_LT(fitting, texts * 9 / 10);
        } else {
            // Unwrapped texts are judged from the widths alone.
            EXPECT_GE(texts - rule.laidOut(), c.decidedByWidths);
        }
    }
}

// Texts the widths cannot settle go to the layout: an unbreakable run wider than the box,
// line ends other than CR LF, tabs, an empty text, a text of empty lines.
TEST(PageFitRule, OddTextsAreLeftToTheLayout)
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(28);
    const QSize box(600, 400);
    const QString texts[] = {
        QString(),
        QStringLiteral("\r\n\r\n\r\n"),
        QString(60, QLatin1Char('W')),
        QStringLiteral("一行\n另一行"),
        QStringLiteral("一行\r另一行"),
        QStringLiteral("甲\t乙\t丙"),
        QStringLiteral("很长的题目") + QChar(0x2028) + QStringLiteral("下一行"),
        QStringLiteral("soft\u00ADhyphen") + QString(40, QLatin1Char('x')),
        QStringLiteral("表情😀符号"),
        QString(200, QChar(0x4E2D)),
    };
    PageFitRule rule(font, box);
    for (const QString &t : texts)
        EXPECT_EQ(rule.fits(t), textFitsBox(font, box, t)) << t.toStdString();
}

// Pages as a bank gives them: a numbered Chinese question ending in the filler's space,
// lettered options, the answer line; at a large font the questions wrap, some pages fit
// and some do not. The same answers as the layout, and most wrapped questions are counted
// from the widths.
TEST(PageFitRule, WrappedChineseQuestionsAreJudgedFromTheWidths)
{
    static const QString han = QStringLiteral(
        "关于世界地理中的牛顿定律高速公路与活字印刷和太阳系长城青铜器计算机网络二十四节气应急预案"
        "传统节日垃圾分类载人飞船指南针人行横道安全帽端午节马拉松中秋节");
    static const QString punctuation = QStringLiteral("，、：；《》“”");
    QRandomGenerator g(2027);
    auto chinese = [&](int length) {
        QString s;
        while (s.size() < length)
            s += g.bounded(8) ? han[g.bounded(int(han.size()))]
                              : punctuation[g.bounded(int(punctuation.size()))];
        return s;
    };
    struct Case {
        const char *family;
        double points;
        QSize box;
        int longest;
    };
    const Case cases[] = {{"宋体", 28, {921, 691}, 200},
                          {"黑体", 48, {1728, 972}, 500},
                          {"宋体", 20, {400, 900}, 500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        QFont font{QString::fromUtf8(c.family)};
        font.setPointSizeF(c.points);
        PageFitRule rule(font, c.box);
        int fitting = 0;
        const int texts = 400;
        for (int i = 0; i < texts; ++i) {
            const QString question = QString::number(i + 1) + QStringLiteral(". ") +
                                     chinese(20 + g.bounded(c.longest)) + QStringLiteral("？ ");
            QStringList options;
            for (int o = 0; o < 4; ++o)
                options << QStringLiteral("%1．").arg(QChar(u'A' + o)) + chinese(2 + g.bounded(12));
            const QString text = questionPageText(question, options) + answerLine(QStringLiteral("B"));
            const bool expected = textFitsBox(font, c.box, text);
            ASSERT_EQ(rule.fits(text), expected) << text.toStdString();
            fitting += expected ? 1 : 0;
        }
        EXPECT_GT(fitting, texts / 10);
        EXPECT_LT(fitting, texts * 9 / 10);
        EXPECT_LT(rule.laidOut(), texts / 4);
    }
}
