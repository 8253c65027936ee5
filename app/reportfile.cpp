#include "app/reportfile.h"

#include "app/showjournal.h"
#include "common/textfile.h"
#include "show/journal.h"
#include "show/question.h"
#include "stage/contest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

namespace
{

QString html(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

// What the question cell shows: the text with its options, the file's name, or why the
// text is not given.
QString questionCell(const ReportQuestion &q)
{
    if (q.bankChanged)
        return bankChangedText();
    if (q.kind != QLatin1String("text"))
        return q.question.isEmpty() ? QCoreApplication::translate("ContestReport", "（文件未找到）")
                                    : q.question;
    return q.question;
}

QString answerCell(const ReportQuestion &q)
{
    return q.bankChanged ? bankChangedText() : q.answer;
}

// The stations by the names the host gave them, when the show kept scores.
const ScoreSetup *stationNames(const ShowReport &r)
{
    return r.scored ? &r.scoreSetup : nullptr;
}

QString buzzCell(const ReportQuestion &q, const ScoreSetup *names)
{
    if (!q.winner)
        return QString();
    const QString margin = marginText(q, names);
    return margin.isEmpty() ? stationName(q.winner, names)
                            : QCoreApplication::translate("ContestReport", "%1（%2）")
                                  .arg(stationName(q.winner, names), margin);
}

QString number(double value)
{
    return QString::number(value, 'g', 10);
}

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return u'"' + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
}

// The totals: every station, highest first, in its team's colour; then the teams.
QString scoresHtml(const ShowReport &r)
{
    const ScoreSetup &setup = r.scoreSetup;
    QString out = QStringLiteral("<h3>%1</h3>\n<table border=1 cellspacing=0 cellpadding=4>\n"
                                 "<tr><th>%2</th><th>%3</th><th>%4</th></tr>\n")
                      .arg(QCoreApplication::translate("ContestReport", "比分"),
                           QCoreApplication::translate("ContestReport", "抢答台"),
                           QCoreApplication::translate("ContestReport", "队伍"),
                           QCoreApplication::translate("ContestReport", "总分"));
    auto swatch = [](const QString &colour) {
        return QStringLiteral("<span style=\"color:%1\">&#9632;</span> ")
            .arg(colour.toHtmlEscaped());
    };
    for (const auto &[station, total] : rankedTotals(r)) {
        const int team = setup.teamOf(station);
        out += QStringLiteral("<tr><td>") + html(setup.stationName(station)) +
               QStringLiteral("</td><td>") +
               (team >= 0 ? swatch(setup.teams[size_t(team)].colour) +
                                html(setup.teams[size_t(team)].name)
                          : QString()) +
               QStringLiteral("</td><td align=right>%1</td></tr>\n").arg(total);
    }
    out += QStringLiteral("</table>\n");
    const auto teams = rankedTeamTotals(r);
    if (!teams.empty()) {
        out += QStringLiteral("<table border=1 cellspacing=0 cellpadding=4>\n"
                              "<tr><th>%1</th><th>%2</th></tr>\n")
                   .arg(QCoreApplication::translate("ContestReport", "队伍"),
                        QCoreApplication::translate("ContestReport", "总分"));
        for (const auto &[team, total] : teams)
            out += QStringLiteral("<tr><td>") + swatch(setup.teams[size_t(team)].colour) +
                   html(setup.teams[size_t(team)].name) +
                   QStringLiteral("</td><td align=right>%1</td></tr>\n").arg(total);
        out += QStringLiteral("</table>\n");
    }
    return out;
}

} // namespace

QString reportHtml(const std::vector<ShowReport> &reports)
{
    const QString title = QCoreApplication::translate("ContestReport", "比赛报告");
    QString out =
        QStringLiteral(
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
            "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
            "th,td{border:1px solid #888;padding:4px;vertical-align:top}th{background:#eee}"
            ".changed{color:#a00}</style></head><body>\n<h1>%1</h1>\n")
            .arg(title);
    if (reports.empty())
        out += QStringLiteral("<p>") +
               QCoreApplication::translate("ContestReport", "比赛记录里没有比赛。") +
               QStringLiteral("</p>\n");
    for (const ShowReport &r : reports) {
        const QString banks = r.banks.isEmpty() ? QCoreApplication::translate("ContestReport", "无")
                                                : listedItems(r.banks);
        out += QStringLiteral("<h2>") + html(showTitle(r)) + QStringLiteral("</h2>\n<p>") +
               html(QCoreApplication::translate("ContestReport", "题库：%1").arg(banks)) +
               QStringLiteral("</p>\n");
        if (r.questions.empty()) {
            out += QStringLiteral("<p>") +
                   QCoreApplication::translate("ContestReport", "本场没有出题。") +
                   QStringLiteral("</p>\n");
        } else {
            out += QStringLiteral("<table border=1 cellspacing=0 cellpadding=4 width=100%>\n<tr>");
            for (const char *heading : {QT_TRANSLATE_NOOP("ContestReport", "题号"),
                                        QT_TRANSLATE_NOOP("ContestReport", "题型"),
                                        QT_TRANSLATE_NOOP("ContestReport", "题目"),
                                        QT_TRANSLATE_NOOP("ContestReport", "答案"),
                                        QT_TRANSLATE_NOOP("ContestReport", "公布答案"),
                                        QT_TRANSLATE_NOOP("ContestReport", "抢答"),
                                        QT_TRANSLATE_NOOP("ContestReport", "犯规"),
                                        QT_TRANSLATE_NOOP("ContestReport", "计时")})
                // The question gets the room: on a page the other columns are narrow.
                out += (qstrcmp(heading, "题目") == 0 ? QStringLiteral("<th width=\"45%\">")
                                                      : QStringLiteral("<th>")) +
                       QCoreApplication::translate("ContestReport", heading) +
                       QStringLiteral("</th>");
            if (r.scored)
                out += QStringLiteral("<th>") +
                       QCoreApplication::translate("ContestReport", "得分") +
                       QStringLiteral("</th>");
            out += QStringLiteral("</tr>\n");
            for (const ReportQuestion &q : r.questions) {
                QString body = html(questionCell(q));
                if (q.bankChanged)
                    body =
                        QStringLiteral("<span class=changed>") + body + QStringLiteral("</span>");
                for (int c = 0; c < q.options.size(); ++c)
                    if (!q.options[c].isEmpty())
                        body += QStringLiteral("<br>") + html(optionLine(c, q.options[c]));
                out +=
                    QStringLiteral("<tr><td align=center>") + QString::number(q.tile) +
                    QStringLiteral("</td><td>") + html(kindCaption(q.kind)) +
                    QStringLiteral("</td><td>") + body + QStringLiteral("</td><td><b>") +
                    html(answerCell(q)) + QStringLiteral("</b></td><td align=center>") +
                    (q.answerShown ? QCoreApplication::translate("ContestReport", "是")
                                   : QCoreApplication::translate("ContestReport", "否")) +
                    QStringLiteral("</td><td>") + html(buzzCell(q, stationNames(r))) + QStringLiteral("</td><td>") +
                    html(foulsText(q, stationNames(r))) + QStringLiteral("</td><td>") +
                    html(countdownResultText(q)) +
                    (r.scored ? QStringLiteral("</td><td>") + html(pointsText(q, r)) : QString()) +
                    QStringLiteral("</td></tr>\n");
            }
            out += QStringLiteral("</table>\n");
        }
        if (r.scored)
            out += scoresHtml(r);
        if (!r.picks.empty()) {
            out += QStringLiteral("<h3>") +
                   QCoreApplication::translate("ContestReport", "随机选题") +
                   QStringLiteral("</h3>\n<ul>\n");
            for (const ReportPick &p : r.picks)
                out +=
                    QStringLiteral("<li>") +
                    (p.tile ? QCoreApplication::translate("ContestReport", "选中第 %1 题（%2 步）")
                                  .arg(p.tile)
                                  .arg(p.ticks)
                            : QCoreApplication::translate("ContestReport", "未选中题目（%1 步）")
                                  .arg(p.ticks)) +
                    QStringLiteral("</li>\n");
            out += QStringLiteral("</ul>\n");
        }
        if (!r.lots.empty()) {
            out += QStringLiteral("<h3>") + QCoreApplication::translate("ContestReport", "抽签") +
                   QStringLiteral("</h3>\n<ul>\n");
            for (const ReportLot &l : r.lots)
                out += QStringLiteral("<li>") +
                       QCoreApplication::translate("ContestReport", "抽到 %1（%2 至 %3）")
                           .arg(html(l.number), number(l.smallest), number(l.largest)) +
                       QStringLiteral("</li>\n");
            out += QStringLiteral("</ul>\n");
        }
    }
    out += QStringLiteral("</body></html>\n");
    return out;
}

QByteArray reportCsv(const std::vector<ShowReport> &reports)
{
    // The points column only when some show kept scores.
    const bool scored =
        std::any_of(reports.begin(), reports.end(), [](const ShowReport &r) { return r.scored; });
    QString out =
        QStringLiteral(
            "show,tile,kind,question,answer,answer_shown,winner,margin_ms,fouls,countdown") +
        (scored ? QStringLiteral(",points") : QString()) + QStringLiteral("\r\n");
    for (const ShowReport &r : reports) {
        for (const ReportQuestion &q : r.questions) {
            QStringList fouls;
            for (int station : q.fouls)
                fouls.append(stationName(station, stationNames(r)));
            QStringList row{QString::number(r.show),
                            QString::number(q.tile),
                            q.kind,
                            questionCell(q),
                            answerCell(q),
                            q.answerShown ? QStringLiteral("1") : QStringLiteral("0"),
                            q.winner ? stationName(q.winner, stationNames(r)) : QString(),
                            q.winner && q.marginMs ? QString::number(*q.marginMs) : QString(),
                            fouls.join(u' '),
                            countdownResultText(q)};
            if (scored)
                row.append(pointsText(q, r));
            QStringList fields;
            for (const QString &f : row)
                fields.append(csvField(f));
            out += fields.join(u',') + QStringLiteral("\r\n");
        }
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

bool writeReportFile(const std::vector<ShowReport> &reports, const QString &file, QString *error)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString unwritten = QCoreApplication::translate("ContestReport", "无法写入报告 %1。")
                                  .arg(QDir::toNativeSeparators(file));
    if (suffix == QLatin1String("pdf")) {
        if (!printHtmlToPdf(reportHtml(reports), file,
                            QCoreApplication::translate("ContestReport", "比赛报告"), 12, 10) ||
            QFileInfo(file).size() == 0)
            return fail(unwritten);
        return true;
    }
    QByteArray bytes;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        bytes = reportHtml(reports).toUtf8();
    else if (suffix == QLatin1String("csv"))
        bytes = reportCsv(reports);
    else
        return fail(QCoreApplication::translate(
                        "ContestReport", "不支持的报告格式：%1（请用 .html、.pdf 或 .csv）。")
                        .arg(QFileInfo(file).fileName()));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail(unwritten);
    return true;
}

int runReportCommand(const QString &installRoot, const QString &file, const QString &show, bool all)
{
    auto failed = [](const QString &why) {
        std::fprintf(stderr, "quizmara: %s\n", why.toLocal8Bit().constData());
        return 2;
    };
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (!QStringList{QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("csv"),
                     QStringLiteral("pdf")}
             .contains(suffix))
        return failed(QCoreApplication::translate(
                          "ContestReport", "不支持的报告格式：%1（请用 .html、.pdf 或 .csv）。")
                          .arg(QFileInfo(file).fileName()));
    const QString journal = journalFile(installRoot);
    QString error;
    std::optional<qint64> which;
    if (!chooseShow(journal, show, all, &which, &error))
        return failed(error);
    const std::vector<Journal::Event> events = Journal::readEvents(journal, which, &error);
    if (!error.isEmpty())
        return failed(error);
    if (!writeReportFile(buildShowReports(events, installRoot), file, &error))
        return failed(error);
    return 0;
}

void writeCurrentShowReport(Contest &contest, QWidget *parent)
{
    const InstallDir &dir = contest.dir();
    auto tell = [&](const QString &text) { contest.prompter().message(parent, text); };
    const QString off =
        QCoreApplication::translate("ContestReport", "比赛记录没有打开，无法生成本场比赛的报告。");
    const Journal *journal = contest.show().journal();
    if (!journal || !journal->isOn())
        return tell(off);
    QString error;
    const std::vector<Journal::Event> events =
        Journal::readEvents(journalFile(dir.root()), journal->showId(), &error);
    if (!error.isEmpty())
        return tell(error);
    const QString pdf =
        dir.path(QStringLiteral("比赛报告-") +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")) +
                 QStringLiteral(".pdf"));
    if (!writeReportFile(buildShowReports(events, dir.root()), pdf, &error))
        return tell(
            QCoreApplication::translate("ContestReport", "比赛报告没有保存成功：%1").arg(error));
    contest.shell().openDocument(pdf);
}

bool printHtmlToPdf(const QString &html, const QString &file, const QString &title, double marginMm,
                    int points)
{
    QPdfWriter writer(file);
    if (!writer.setPageSize(QPageSize(QPageSize::A4)))
        return false;
    writer.setTitle(title);
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm),
                          QPageLayout::Millimeter);
    QTextDocument doc;
    // 宋体 is mapped to the installed CJK fonts at start-up.
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(points);
    doc.setDefaultFont(font);
    doc.setHtml(html);
    doc.print(&writer);
    return QFileInfo(file).size() > 0;
}
