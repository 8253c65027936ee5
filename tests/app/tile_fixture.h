#pragma once
// A text board on a shown main screen, shared by the tile, pick and initialisation tests.

#include "app/mainscreen.h"
#include "app/textboard.h"
#include "app/widgets.h"
#include "common/textfile.h"
#include "page/questionpage.h"
#include "setup/bankboard.h"
#include "setup/settingsscreen.h"
#include "tests/support/fakes.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace tiles
{

const QString kUsed = QStringLiteral("×");
const QString kBank = QStringLiteral("常识竞赛.txt");

// Twelve questions; the fourth has no question text. Board 5 x 4 with the range 1 to 20,
// so tiles 13 to 20 lie beyond the bank.
inline QString bankText()
{
    QString text;
    for (int i = 1; i <= 12; ++i) {
        const QString question =
            i == 4 ? QStringLiteral("   ") : QStringLiteral("第%1个问题？").arg(i);
        text += QStringLiteral("甲%1\t乙%1\t\t丁%1\t\t答%1\t").arg(i) + question +
                QStringLiteral("\r\n");
    }
    return text;
}

// An install with the bank in 文字题 and its board picked, as the host does.
struct BoardInstall {
    explicit BoardInstall(int rangeStart = 1)
    {
        install.writeFile(QStringLiteral("文字题/") + kBank, encodeLegacyText(bankText()));
        start();
        set("Text6", QStringLiteral("5"));
        set("Text7", QStringLiteral("4"));
        set("Text11", QString::number(rangeStart));
        set("Text13", QStringLiteral("20"));
        pick();
    }
    void start()
    {
        MainScreen &main = install.contest().mainScreen();
        main.resize(1024, 768);
        main.show();
    }
    void pick()
    {
        EXPECT_TRUE(TextBoard::of(install.contest()).pickBank(kBank));
        install.wave.calls.clear();
        install.prompter.messages.clear();
    }
    void set(const char *name, const QString &text)
    {
        install.contest().settings().findChild<QLineEdit *>(QLatin1String(name))->setText(text);
    }
    MainScreen &main() { return install.contest().mainScreen(); }
    ContestState &state() { return install.contest().state(); }
    TileButton *tile(int k) { return main().textTiles().at(k); }
    void click(int k) { tile(k)->click(); }
    bool answeredLook(int k)
    {
        return tile(k)->picture() == install.contest().settings().answeredPicture();
    }
    QList<QuestionPage *> pages()
    {
        QList<QuestionPage *> out;
        for (QuestionPage *p : main().findChildren<QuestionPage *>())
            if (p->isVisible())
                out.append(p);
        return out;
    }
    QStringList captions()
    {
        QStringList out;
        for (int k = 1; k <= 20; ++k)
            out.append(tile(k)->text());
        return out;
    }
    QString marker()
    {
        return decodeLegacyText(install.readFile(QStringLiteral("文字题/常识竞赛.txt.已答")));
    }
    bool markerExists() { return install.exists(QStringLiteral("文字题/常识竞赛.txt.已答")); }

    TestInstall install;
};

inline QStringList numbered(int from, int to)
{
    QStringList out;
    for (int k = from; k <= to; ++k)
        out.append(QString::number(k));
    return out;
}

} // namespace tiles
