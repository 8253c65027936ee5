#include "app/banklist.h"
#include "app/textboard.h"

#include "app/listview.h"
#include "app/mainscreen.h"
#include "app/widgets.h"
#include "questions/bankfile.h"
#include "setup/bankboard.h"
#include "stage/contest.h"

#include <QAction>
#include <QMenu>

namespace
{
const char *const kFileName = "fileName"; // the bank file a button stands for
} // namespace

BankList::BankList(Contest &contest, MainScreen &main)
    : QObject(&main), m_contest(contest), m_main(main)
{
    setObjectName(QStringLiteral("bankList"));
    if (auto *list = main.findChild<QAction *>(QStringLiteral("shuzjku")))
        connect(list, &QAction::triggered, this, &BankList::showBankList);
    // Items are added to the menu as banks appear; the menu reports whichever is chosen.
    if (auto *menu = main.findChild<QMenu *>(QStringLiteral("TIKU")))
        connect(menu, &QMenu::triggered, this, [this](QAction *a) {
            if (a->objectName() == QLatin1String("wuke"))
                bankMenuItemChosen(a->property("index").toInt());
        });
    main.bankButtons().onCreate = [this](int k, TileButton *b) {
        connect(b, &QAbstractButton::clicked, this, [this, k] { bankButtonClicked(k); });
    };
}

BankList &BankList::of(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    if (auto *existing = main.findChild<BankList *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new BankList(contest, main);
}

void BankList::showBankList()
{
    if (refuseOversizedBoard(m_contest, m_main))
        return;
    hideListViews(m_main);
    dissolveTextBoard(m_contest, m_main, dissolvePauseMs);

    auto *file1 = m_main.findChild<FolderListing *>(QStringLiteral("File1"));
    if (!file1)
        return;
    const QStringList files = file1->refresh(m_contest.dir());
    keepMenuInStep(files);
    QStringList captions;
    for (const QString &f : files)
        captions.append(bankTitle(f)); // without the extension and its dot
    ButtonArray &buttons = m_main.bankButtons();
    placeListColumn(m_main, buttons, captions,
                    [&](int k) { buttons.existing(k)->setProperty(kFileName, files[k - 1]); });
    m_main.setWindowTitle(tr("Quizmara  -  文字题库列表"));
}

void BankList::keepMenuInStep(const QStringList &files)
{
    for (int i = 0; i < files.size(); ++i) {
        QAction *item = m_main.bankMenuItem(i);
        if (!item || item->text() != files[i]) {
            m_main.fillBankMenu();
            return;
        }
    }
}

void BankList::bankButtonClicked(int k)
{
    TileButton *b = m_main.bankButtons().existing(k);
    if (!b)
        return;
    // The menu may have been listed at another time than the buttons: bring it in step
    // with the folder, and take the name from the button, which is what the host sees.
    if (auto *file1 = m_main.findChild<FolderListing *>(QStringLiteral("File1")))
        keepMenuInStep(file1->refresh(m_contest.dir()));
    choose(b->property(kFileName).toString(), true);
}

void BankList::bankMenuItemChosen(int i)
{
    if (QAction *item = m_main.bankMenuItem(i))
        choose(item->text(), false);
}

void BankList::choose(const QString &fileName, bool fromButton)
{
    if (refuseOversizedBoard(m_contest, m_main))
        return;
    if (fromButton)
        closeQuestionPage(m_main);
    const QString name = fileName.trimmed();
    // The menu's placeholder item, in either language.
    if (name == QStringLiteral("无") || name == MainScreen::tr("无"))
        return;
    if (name.size() <= 4) {
        m_contest.prompter().message(&m_main, tr("文件名不能少于4个字母"));
        return;
    }
    // Path and name fields, the bank reloaded, its board rebuilt with the used tiles,
    // the captions fitted and the title.
    TextBoard::of(m_contest).pickBank(name);
}
