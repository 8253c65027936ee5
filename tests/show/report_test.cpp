/*
 * Feeds hand-made event lists to buildShowReports() and checks the reports and the texts made from
 * them. No journal is involved: Script numbers and dates the events, and a temporary folder holds
 * the bank and picture files the report looks questions up in. An opened question is recorded only
 * as a hash, so its text can appear in the report only if a file there still yields the same hash.
 * The order of the events decides which page a press, a countdown or an answer belongs to.
 */
#include "show/report.h"

#include "common/textfile.h"
#include "questions/questiontable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The hash is over the UTF-8 bytes, written as lower-case hex. One space more or less in the text
// gives another hash, and the question would count as changed.
QString sha256(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A failed ASSERT returns from this helper only; the calling test goes on, though marked as
// failed. The file is closed, and so flushed, when `f` goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Events as the recorder writes them, numbered in order.
struct Script {
    std::vector<Journal::Event> events;
    void add(qint64 show, const char *kind, const QJsonObject &fields = {})
    {
        // The number starts at 1 and also serves as the minute and the second count: the 24th
        // event is at 09:24:00 and 24000 ms. A script must therefore stay below 60 events for its
        // times to be valid.
        const qint64 seq = qint64(events.size()) + 1;
        events.push_back(
            {seq, show,
             QStringLiteral("2025-03-01T09:%1:00.000+08:00").arg(seq, 2, 10, QLatin1Char('0')),
             seq * 1000, QLatin1String(kind), fields});
    }
    void open(qint64 show, const char *kind, int tile, int row, const QString &question)
    {
        // Only the hash of the question goes into the event, so the report has to find the text
        // itself.
        add(show, "tile_opened",
            {{"kind", QLatin1String(kind)},
             {"number", tile},
             {"row", row},
             {"question_sha256", sha256(question)}});
    }
    // `extra` is taken by value, so station and outcome are added to a copy and the caller's
    // object stays as it was.
    void press(qint64 show, int station, const char *outcome, QJsonObject extra = {})
    {
        extra.insert("station", station);
        extra.insert("outcome", QLatin1String(outcome));
        add(show, "buzz_press", extra);
    }
};

} // namespace

TEST(ShowReport, EachOpenedQuestionWithItsBankTextBuzzInAndCountdown)
{
    QTemporaryDir home;
    // Padded with spaces as banks are: the hash is of the cell as the board holds it.
    const QString bank = QStringLiteral("北京\t上海\t\t\t\tA\t首都是？  \r\n"
                                        "\t\t\t\t\t长江\t最长的河？\r\n");
    writeFile(home.filePath(QStringLiteral("文字题/甲.txt")), encodeLegacyText(bank));
    // Row 0, column 6 is the question's cell. Taking it from the built table, not from the
    // literal, keeps the padding exactly as the table has it.
    const QString asked = buildQuestionTable(bank).cell(0, 6);
    // The content does not matter here: a picture question is known by its file name without the
    // extension, and "猫" is what is hashed below.
    writeFile(home.filePath(QStringLiteral("图片题/猫.bmp")), "BM");

    Script s;
    s.add(1, "show_started");
    s.add(1, "bank_chosen", {{"name", "甲.txt"}, {"questions", 2}});
    s.open(1, "text", 1, 0, asked);
    s.add(1, "countdown_started", {{"tile", 1}});
    // Negative because the press came 300 ms before the opening.
    s.press(1, 5, "foul", {{"ms", -300}});
    s.press(1, 3, "won", {{"ms", 120}});
    // 134 - 120 = 14 ms behind the winner. The later press of station 2 must not replace this lead
    // in the margin text.
    s.press(1, 7, "too_late", {{"ms", 134}, {"margin_ms", 14}});
    s.press(1, 2, "too_late", {{"ms", 200}});
    s.add(1, "countdown_stopped", {{"tile", 1}, {"remaining_hundredths", 1234}});
    s.add(1, "answer_shown", {{"tile", 1}});
    s.add(1, "page_closed", {{"tile", 1}});
    // The bank's second question was edited since: its text is not the one asked.
    s.open(1, "text", 2, 1, QStringLiteral("中国最长的河是？"));
    s.add(1, "countdown_started", {{"tile", 2}});
    s.add(1, "countdown_time_up", {{"tile", 2}, {"remaining_hundredths", 0}});
    s.add(1, "countdown_stopped", {{"tile", 2}}); // put back as the page closes
    s.add(1, "page_closed", {{"tile", 2}});
    s.add(1, "answer_shown", {{"tile", 2}}); // after the close: no page to belong to
    // From here on the board's bank is one that is not in the folder. The same question as before,
    // opened next, can no longer be looked up and so counts as changed, with no text.
    s.add(1, "board", {{"command", "build"}, {"bank", "乙.txt"}}); // a bank since deleted
    s.open(1, "text", 1, 0, asked);
    s.add(1, "countdown_started", {{"tile", 1}});
    // The page before was not closed. Opening another starts a new entry and leaves the old
    // countdown as still running.
    s.open(1, "picture", 4, -1, QStringLiteral("猫"));
    s.add(1, "random_pick", {{"ticks", 7}, {"tile", 9}});
    s.add(1, "lot_drawn", {{"number", "12"}, {"smallest", 1}, {"largest", 30}});
    s.add(1, "show_ended");
    // The second show gets no "show_ended", which its title has to say.
    s.add(2, "show_started");
    s.open(2, "media", 1, -1, QStringLiteral("gone.mp4"));

    const std::vector<ShowReport> reports = buildShowReports(s.events, home.path());
    ASSERT_EQ(reports.size(), 2u);
    const ShowReport &first = reports[0];
    EXPECT_EQ(first.banks, (QStringList{QStringLiteral("甲.txt"), QStringLiteral("乙.txt")}));
    // The start is event 1 and the end event 24, hence 09:01 and 09:24.
    EXPECT_EQ(showTitle(first),
              QStringLiteral("第 1 场比赛：2025-03-01 09:01:00 开始，2025-03-01 09:24:00 结束"))
        << showTitle(first).toStdString();
    EXPECT_TRUE(showTitle(reports[1]).endsWith(QStringLiteral("未正常结束")));

    // One row per opened page, in order; winner 0 means nobody won. Row 2 is changed because its
    // text was edited, row 3 because its bank is gone. In row 2 the stop that follows the time-up
    // must not hide that time ran out.
    const struct {
        int tile;
        const char *kind;
        const char *question;
        const char *answer;
        bool changed;
        bool shown;
        int winner;
        const char *margin;
        const char *fouls;
        const char *countdown;
    } expected[] = {
        {1, "text", "首都是？", "A", false, true, 3, "领先 F7 14 毫秒", "F5 犯规", "停在 12.34 秒"},
        {2, "text", "", "", true, false, 0, "", "", "时间到"},
        {1, "text", "", "", true, false, 0, "", "", "计时中"},
        {4, "picture", "猫", "", false, false, 0, "", "", ""},
    };
    ASSERT_EQ(first.questions.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const auto &e = expected[i];
        const ReportQuestion &q = first.questions[i];
        EXPECT_EQ(q.tile, e.tile);
        EXPECT_EQ(q.kind, QLatin1String(e.kind));
        EXPECT_EQ(q.question, QString::fromUtf8(e.question));
        EXPECT_EQ(q.answer, QString::fromUtf8(e.answer));
        EXPECT_EQ(q.bankChanged, e.changed);
        EXPECT_EQ(q.answerShown, e.shown);
        EXPECT_EQ(q.winner, e.winner);
        EXPECT_EQ(marginText(q), QString::fromUtf8(e.margin));
        EXPECT_EQ(foulsText(q), QString::fromUtf8(e.fouls));
        EXPECT_EQ(countdownResultText(q), QString::fromUtf8(e.countdown));
    }
    // The bank row has three more option cells, all empty; they are dropped.
    EXPECT_EQ(first.questions[0].options,
              (QStringList{QStringLiteral("北京"), QStringLiteral("上海")}));
    ASSERT_EQ(first.picks.size(), 1u);
    EXPECT_EQ(first.picks[0].tile, 9);
    ASSERT_EQ(first.lots.size(), 1u);
    EXPECT_EQ(first.lots[0].number, QStringLiteral("12"));
    EXPECT_EQ(first.lots[0].largest, 30);

    // A file question whose file is gone has no name to give; the show has no bank.
    ASSERT_EQ(reports[1].questions.size(), 1u);
    EXPECT_TRUE(reports[1].questions[0].question.isEmpty());
    EXPECT_TRUE(reports[1].banks.isEmpty());
}
