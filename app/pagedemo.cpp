#include "app/pagedemo.h"

#include "app/mainscreen.h"
#include "app/tileclick.h"
#include "page/pagetext.h"
#include "page/questionpage.h"
#include "questions/questiontable.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "stage/contest.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

namespace
{

QString sampleText()
{
    return questionPageText(
        QStringLiteral(
            "1949年10月1日，中华人民共和国中央人民政府成立典礼在北京天安门广场隆重举行。"
            "毛泽东主席在天安门城楼上庄严宣告中华人民共和国中央人民政府成立，并亲自按动电钮"
            "升起第一面五星红旗。请问：开国大典上升起的第一面五星红旗，是由下列哪一位设计的？"),
        {QStringLiteral("A．曾联松"), QStringLiteral("B．梁思成"), QStringLiteral("C．徐悲鸿"),
         QStringLiteral("D．林徽因"), QStringLiteral("E．齐白石")});
}

} // namespace

QuestionPage *showDemoPage(Contest &contest, const PageDemo &demo)
{
    QuestionPage *page = nullptr;
    if (demo.tile > 0) {
        // The host's own click when the tile is still open on the board.
        TileClick::of(contest).click(demo.tile);
        page = TileClick::of(contest).openPage();
    }
    if (!page && demo.tile > 0) {
        // A tile used already (or no board): the same page, filled from the table.
        page = new QuestionPage(contest, &contest.mainScreen());
        const QuestionTable &table = BankBoard::of(contest).questionTable();
        page->setQuestionText(rowPageText(table, int(contest.show().tileRow(demo.tile))));
        page->setWindowTitle(QCoreApplication::translate("TileClick", "第%1答题：").arg(demo.tile));
        contest.state().openTileNumber = demo.tile;
    } else if (!page) {
        page = new QuestionPage(contest, &contest.mainScreen());
        const QString sample = sampleText();
        page->setQuestionTableSource([] {
            static const QuestionTable table = buildQuestionTable(
                QStringLiteral("A\tB\tC\tD\tE\tA．曾联松\t") + QStringLiteral("题"));
            return &table;
        });
        page->setQuestionText(sample);
        page->setWindowTitle(QCoreApplication::translate("TileClick", "第%1答题：").arg(1));
        contest.state().openTileNumber = 2 - contest.settings().rangeStart(); // row 0
    }
    if (!page->isVisible()) {
        contest.state().countdownWarnArmed = CountdownWarnArmed::Armed;
        page->show();
    }

    if (demo.countdownElapsed >= 0) {
        if (!page->countdownTimer()->isActive())
            page->countdownClick();
        contest.state().countdownStart -= demo.countdownElapsed;
        page->countdownTick();
    }
    if (demo.buzzStation != 0) {
        page->armBuzzIn();
        const int station = qAbs(demo.buzzStation);
        if (demo.buzzStation > 0) {
            contest.state().buzzSequenceStart -= 3.0;
            for (int i = 0; i < 4; ++i)
                page->buzzTick();
        }
        page->keyDown(111 + station);
    }
    if (demo.reveal)
        page->revealAnswer();
    return page;
}
