#include "app/initcommands.h"
#include "app/textboard.h"
#include "show/boardstate.h"

#include "app/mainscreen.h"
#include "app/widgets.h"
#include "common/installdir.h"
#include "setup/bankboard.h"
#include "setup/board.h"
#include "setup/settingsscreen.h"
#include "sound/cueplayer.h"
#include "stage/contest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace
{

constexpr int kLastWalked = 401;
const QString kMarkerPattern = QStringLiteral("*.已答");

struct KindCommand {
    const char *folder;
    const char *question;
    const char *notShown;
};

const KindCommand &kindCommand(InitKind kind)
{
    static const KindCommand commands[] = {
        {"图片题", QT_TRANSLATE_NOOP("InitCommands", "是否要“初始化图片题”？"),
         QT_TRANSLATE_NOOP("InitCommands", "请先运行“图片题列表”")},
        {"音视频题", QT_TRANSLATE_NOOP("InitCommands", "是否要“初始化音视频题”？"),
         QT_TRANSLATE_NOOP("InitCommands", "请先运行“音视频题列表”")},
        {"自定义题", QT_TRANSLATE_NOOP("InitCommands", "是否要“初始化自定义题”？"),
         QT_TRANSLATE_NOOP("InitCommands", "请先运行“自定义题列表”")},
    };
    return commands[int(kind)];
}

ButtonArray &kindTiles(MainScreen &main, InitKind kind)
{
    switch (kind) {
    case InitKind::Picture:
        return main.pictureTiles();
    case InitKind::Media:
        return main.mediaTiles();
    case InitKind::Custom:
        break;
    }
    return main.customTiles();
}

void enableElements(ButtonArray &array, int first, int last)
{
    for (int i = first; i <= last; ++i) {
        if (TileButton *t = array.existing(i))
            t->setEnabled(true);
    }
}

// Entries of a folder matching the marker pattern, folders included: a folder named like a
// marker cannot be deleted as one and must not go unnoticed.
QStringList markerEntries(const QString &absoluteFolder)
{
    QStringList out;
    const QStringList names = QDir(absoluteFolder)
                                  .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                                 QDir::Hidden | QDir::System,
                                             QDir::Name);
    for (const QString &name : names) {
        if (matchesPatterns(name, kMarkerPattern))
            out.append(name);
    }
    return out;
}

void playSurpriseButton(MainScreen &main, Contest &contest)
{
    if (auto *b = main.findChild<QPushButton *>(QStringLiteral("Command5")))
        b->click();
    else
        contest.cues().playCue(QStringLiteral("惊讶.wav"));
}

} // namespace

QStringList deleteMarkers(const InstallDir &dir, const QString &folder)
{
    const QString absolute = dir.path(folder);
    if (!QFileInfo(absolute).isDir())
        return {};
    for (const QString &name : markerEntries(absolute))
        QFile::remove(absolute + QLatin1Char('/') + name);
    QStringList remaining;
    for (const QString &name : markerEntries(absolute))
        remaining.append(folder + QLatin1Char('/') + name);
    return remaining;
}

QString markersRemainText(const QStringList &remaining)
{
    return QCoreApplication::translate(
               "InitCommands", "初始化未全部完成！以下“已答”记录未能删除，相应题目仍为已答：") +
           QLatin1Char('\n') + remaining.join(QLatin1Char('\n'));
}

void initQuestionKind(Contest &contest, InitKind kind)
{
    MainScreen &main = contest.mainScreen();
    const KindCommand &command = kindCommand(kind);
    ButtonArray &tiles = kindTiles(main, kind);
    if (!tiles.firstShowing()) {
        playSurpriseButton(main, contest);
        contest.prompter().message(&main,
                                   QCoreApplication::translate("InitCommands", command.notShown));
        return;
    }
    if (!contest.prompter().question(&main,
                                     QCoreApplication::translate("InitCommands", command.question)))
        return;
    enableElements(tiles, 0, kLastWalked);
    deleteMarkers(contest.dir(), QString::fromUtf8(command.folder));
    contest.show().noteBoard(kind == InitKind::Picture ? QStringLiteral("init-picture")
                             : kind == InitKind::Media ? QStringLiteral("init-media")
                                                       : QStringLiteral("init-custom"));
    contest.cues().playCue(QStringLiteral("打开.wav"));
}

void initCurrentBank(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    SettingsScreen &settings = contest.settings();
    if (qint64(settings.boardColumns()) * qint64(settings.boardRows()) > kMaxBoardTiles) {
        contest.prompter().message(
            &main,
            QCoreApplication::translate(
                "InitCommands", "参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。"));
        return;
    }
    if (!main.textTiles().firstShowing()) {
        contest.cues().playCue(QStringLiteral("惊讶.wav"));
        return;
    }
    if (!contest.prompter().question(
            &main, QCoreApplication::translate("InitCommands", "是否要“初始化当前题库”？")))
        return;
    TextBoard::of(contest).resetBoard();
    contest.cues().playCue(QStringLiteral("打开.wav"));
}

void initAllQuestions(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    if (!contest.prompter().question(
            &main, QCoreApplication::translate("InitCommands",
                                               "是否要初始化所有类型题目？（包括：文字题、图片"
                                               "题、音视频题、自定义题，且不可恢复！）")))
        return;
    QStringList remaining;
    for (const char *folder : {"图片题", "音视频题", "自定义题", "文字题"})
        remaining += deleteMarkers(contest.dir(), QString::fromUtf8(folder));
    contest.show().noteBoard(QStringLiteral("init-all"));
    contest.prompter().message(
        &main, remaining.isEmpty()
                   ? QCoreApplication::translate("InitCommands", "已全部初始化成功！")
                   : markersRemainText(remaining));
    for (int i = 0; i <= kLastWalked; ++i) {
        QCoreApplication::processEvents();
        for (ButtonArray *a : {&main.textTiles(), &main.bankButtons(), &main.pictureTiles(),
                               &main.mediaTiles(), &main.customTiles()})
            enableElements(*a, i, i);
        contest.show().board().setLit(i, false);
    }
    main.showKindPicker();
}
