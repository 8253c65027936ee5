/*
 * Turns the current bank and the board settings into a grid of numbered tiles and remembers the
 * used ones in the bank's marker file. pickBank() stores the bank's name first, because the later
 * steps read it from the settings, then reloads the bank and calls rebuildBoard(), which lays the
 * tiles out afresh and turns the used ones over again. buildBoard() imports the bank and writes a
 * new marker, while resetBoard() removes it. A tile's state is split: captions, used and lit marks
 * sit in the show's BoardState, pictures and geometry in the buttons, so both have to be changed
 * together.
 */
#include "app/textboard.h"

#include "app/listview.h"
#include "app/mainscreen.h"
#include "app/widgets.h"
#include "common/textfile.h"
#include "questions/bankfile.h"
#include "questions/markers.h"
#include "setup/bankboard.h"
#include "setup/board.h"
#include "setup/settingsscreen.h"
#include "show/boardstate.h"
#include "show/cueplayer.h"
#include "show/settings.h"
#include "show/settingsvalues.h"
#include "stage/contest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace
{

// A twip is 1/1440 inch, so at 96 pixels to the inch one pixel is 15 twips; 100 twips round to 7
// pixels.
constexpr int kTwipsPerPixel = 15;
constexpr int kLastWalked = 401; // board operations walk tiles 0 to 401
const QString kUsedCaption = QStringLiteral("×");

int toPixels(double twips)
{
    return qRound(twips / kTwipsPerPixel);
}

} // namespace

// The board is looked up among the main screen's direct children and made there on first use; the
// main screen is its parent and deletes it.
TextBoard &TextBoard::of(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    if (auto *existing = main.findChild<TextBoard *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new TextBoard(contest, main);
}

TextBoard::TextBoard(Contest &contest, MainScreen &main)
    : QObject(&main), m_contest(contest), m_main(main)
{
    setObjectName(QStringLiteral("textBoard"));
}

ShowSettings &TextBoard::settings() const
{
    return m_contest.show().settings();
}

SettingsScreen &TextBoard::screen() const
{
    return m_contest.settings();
}

namespace
{

// The longest file name the file systems of a venue's computers and sticks take: 255
// bytes (UTF-16 units on Windows).
constexpr int kLongestFileName = 255;

// The bank's used-tile marker is its name with ".已答" after it, written through a
// temporary file with a longer name and renamed: both must be names the folder can hold,
// or no tile's use could ever be kept.
bool markerNameFits(const QString &bankName)
{
    const QString writtenAs =
        atomicWriteTemporaryName(bankName.trimmed() + QStringLiteral(".已答"), 0);
#ifdef Q_OS_WIN
    return writtenAs.size() <= kLongestFileName;
#else
    // Bytes count here, not characters: in UTF-8 “已答” alone takes 6, while Windows counts it as 2
    // units.
    return QFile::encodeName(writtenAs).size() <= kLongestFileName;
#endif
}

} // namespace

bool TextBoard::refuseUnlessPlainName(const QString &name)
{
    if (!isPlainBankName(name)) {
        m_contest.prompter().message(&screen(), bankNameRefusedText());
        return false;
    }
    if (!markerNameFits(name)) {
        m_contest.prompter().message(
            &screen(), tr("题库文件名太长：用过的题要记在“文件名.已答”里，而这个名字再加上“.已答”"
                          "就超过了文件名最多 %1 个字节的限制，用过的题无法保存。"
                          "请把题库文件改个短一点的名字再选。")
                           .arg(kLongestFileName));
        return false;
    }
    return true;
}

void TextBoard::hideOtherViews()
{
    hideListViews(m_main);
}

void TextBoard::giveTilesUnansweredPicture()
{
    ButtonArray &tiles = m_main.textTiles();
    const QImage picture = screen().unansweredPicture();
    // at() serves the board's own tiles, existing() the rest, which may be missing: a 10 by 5
    // board uses at() for 1 to 50 and only looks up 51 to 401.
    const int made = qMin(boardTiles(), kLastWalked);
    // Tiles not made yet are made with the template's picture; only the board's own
    // tiles need making now.
    for (int i = 1; i <= kLastWalked; ++i) {
        TileButton *t = i <= made ? tiles.at(i) : tiles.existing(i);
        // Setting the same picture again would only throw away the tile's scaled copy.
        if (t && t->picture().cacheKey() != picture.cacheKey())
            t->setPicture(picture);
    }
}

// The first check that fails gives its message and ends the call, so the host sees one reason at a
// time.
bool TextBoard::checkBoard(const QString &emptyListMessage)
{
    Prompter &prompter = m_contest.prompter();
    if (BankBoard::of(m_contest).listedQuestions() == 0) {
        prompter.message(&screen(), emptyListMessage);
        return false;
    }
    if (settings().rangeStart() <= 0) {
        prompter.message(&screen(), tr("请填写“题库有效记录”"));
        return false;
    }
    if (boardTiles() > kMaxBoardTiles) {
        prompter.message(&screen(), tr("最多只能有400个答题板"));
        return false;
    }
    return true;
}

void TextBoard::layOut(bool withVisibility)
{
    MainScreen &main = m_main;
    ButtonArray &tiles = main.textTiles();
    BoardState &board = m_contest.show().board();
    const int columns = settings().boardColumns();
    const int rows = settings().boardRows();
    const int n = qMin(boardTiles(), kLastWalked);
    // Both ends count: 11 to 30 is 20 questions. The sum is done in 64 bits so that extreme
    // settings cannot overflow.
    const qint64 rangeCount = qint64(settings().rangeEnd()) - settings().rangeStart() + 1;

    if (withVisibility) {
        // Tiles already made are hidden first, so those left over from a larger board do not stay
        // on show.
        for (int i = 0; i <= kLastWalked; ++i) {
            if (TileButton *t = tiles.existing(i)) {
                t->hide();
                t->setEnabled(true);
                board.setLit(i, false);
            }
        }
    }
    const BoardGeometry g =
        layoutBoardGeometry(main.scaleWidth(), main.scaleHeight(), columns, rows);
    const int w = toPixels(g.tileWidth);
    const int h = toPixels(g.tileHeight);
    // The template takes the tile size as well, because autoTileFontSize() reads the tile height
    // from it.
    tiles.templateButton()->resize(w, h);
    if (columns <= 0 || rows <= 0)
        return;
    for (int k = 1; k <= n; ++k) {
        TileButton *t = tiles.at(k);
        t->setGeometry(toPixels(g.left(k)), toPixels(g.top(k)), w, h);
        if (withVisibility) {
            // Captions are written anew, so rebuildBoard() has to restore the used tiles after
            // this, not before. With 20 questions in the range, tile 20 shows “20” and tile 21
            // shows “×”.
            board.setCaption(k, k <= rangeCount ? QString::number(k) : kUsedCaption);
            t->show();
        }
    }
}

bool TextBoard::buildBoard()
{
    Prompter &prompter = m_contest.prompter();
    MainScreen &main = m_main;
    hideOtherViews();
    if (settings().boardColumns() <= 0)
        settings().setNumberText(ShowSettings::Number::Columns, QStringLiteral("1"));
    if (settings().boardRows() <= 0)
        settings().setNumberText(ShowSettings::Number::Rows, QStringLiteral("1"));

    if (settings().rangeEnd() < settings().rangeStart()) {
        prompter.message(&screen(), tr("题目范围  出错！"));
        return false;
    }
    if (!checkBoard(tr("请先打开题库,或你选择的题库为“空”")))
        return false;
    const QString name = settings().currentBankName();
    if (name.trimmed().size() <= 4) {
        prompter.message(&screen(), tr("文件名不能少于4个字母"));
        return false;
    }
    // Asked before the import, so a name whose marker could not be kept stops the build while the
    // old tiles are still in place.
    if (!refuseUnlessPlainName(name))
        return false;

    if (!BankBoard::of(m_contest).importBank())
        return false;
    giveTilesUnansweredPicture();
    screen().saveSettings();
    layOut(true);
    // The captions just laid out replace the marker's content, so used tiles of an earlier board
    // are not carried over.
    saveBoardMarker();
    main.setWindowTitle(QStringLiteral("Quizmara  -  ") + name.trimmed());
    autoTileFontSize();
    const qint64 n = boardTiles();
    const qint64 rangeCount = qint64(settings().rangeEnd()) - settings().rangeStart() + 1;
    // 60 tiles over 50 questions give 10 tiles marked “×”.
    if (n > rangeCount) {
        prompter.message(&screen(),
                         tr("题目范围个数小于题板个数，另有 %1个题板没有题目！并显示为“×”。")
                             .arg(n - rangeCount));
    }
    reportEmptyTiles();
    m_contest.cues().playCue(QStringLiteral("打开.wav"));
    m_contest.show().noteBoard(QStringLiteral("build"));
    return true;
}

bool TextBoard::rebuildBoard()
{
    hideOtherViews();
    giveTilesUnansweredPicture();
    if (!checkBoard(tr("打开失败！选择的题库文件里没有题目！")))
        return false;
    settings().saveBoardSettings();
    layOut(true);
    restoreUsedTiles();
    m_contest.show().noteBoard(QStringLiteral("rebuild"));
    return true;
}

void TextBoard::restoreUsedTiles()
{
    const QString name = settings().currentBankName().trimmed();
    if (!isPlainBankName(name))
        return;
    const std::optional<QString> marker = readTextFile(boardMarkerPath(m_contest.dir(), name));
    if (!marker)
        return;
    ButtonArray &tiles = m_main.textTiles();
    const QImage answered = screen().answeredPicture();
    // The loop ends at the first number above 401, which counts on the list being in ascending
    // order. Tiles that were never made are passed over, not made.
    for (int tile : usedTilesInMarker(*marker)) {
        if (tile > kLastWalked)
            break;
        if (TileButton *t = tiles.existing(tile)) {
            m_contest.show().board().markUsed(tile);
            t->setPicture(answered);
        }
    }
}

bool TextBoard::resetBoard()
{
    giveTilesUnansweredPicture();
    if (!checkBoard(tr("请先打开题库,或你选择的题库为“空”")))
        return false;
    settings().saveBoardSettings();
    layOut(true);
    const QString name = settings().currentBankName();
    if (!refuseUnlessPlainName(name))
        return false;
    const QString marker = boardMarkerPath(m_contest.dir(), name);
    // The marker is what rebuildBoard() reads used tiles from; once it is gone, the next rebuild
    // starts fresh as well.
    if (QFileInfo(marker).isFile())
        QFile::remove(marker);
    m_contest.show().noteBoard(QStringLiteral("reset"));
    return true;
}

// Holds to the same limits as checkBoard() but returns without a message, since autoTileFontSize()
// calls it up to twice in one fitting.
void TextBoard::layoutBoard()
{
    if (BankBoard::of(m_contest).listedQuestions() == 0 || settings().rangeStart() <= 0 ||
        boardTiles() > kMaxBoardTiles)
        return;
    layOut(false);
}

// The 5-point pass comes first: it sets the font and lays the board out, so the template has its
// current height before that is read. fitTileFontSize() then gets `measure` and that height; when
// it finds no size, the tiles stay at 5 points and the result is false.
bool TextBoard::autoTileFontSize()
{
    MainScreen &main = m_main;
    ButtonArray &tiles = main.textTiles();
    auto *sizing = main.findChild<QLabel *>(QStringLiteral("Label2"));
    if (!sizing)
        return false;
    // The fitted size is used whether or not it can be kept: a read-only folder must not
    // leave the board's numbers at the 5-point starting size.
    bool saved = true;
    auto giveTiles = [&](int points) {
        QFont f = tiles.templateButton()->font();
        f.setPointSize(points);
        tiles.setFont(f, kLastWalked);
        // Each call overwrites `saved`, so the result is that of the last size given, not of the
        // 5-point one.
        saved = screen().writeSetting(QStringLiteral("FontSize.txt"), formatSize(float(points)));
        layoutBoard();
    };
    // The sizing label measures in its own face, whatever the tiles use.
    auto measure = [sizing](int points) -> std::optional<double> {
        QFont f(QStringLiteral("宋体"));
        f.setPointSize(points);
        sizing->setFont(f);
        sizing->adjustSize();
        // In twips, like the tile height below: a label 20 pixels high measures 300.
        return double(sizing->height()) * kTwipsPerPixel;
    };
    measure(5);
    giveTiles(5);
    const double tileHeight = double(tiles.templateButton()->height()) * kTwipsPerPixel;
    const std::optional<int> points = fitTileFontSize(measure, tileHeight);
    if (!points)
        return false;
    giveTiles(*points);
    return saved;
}

bool TextBoard::tileHasQuestion(int n) const
{
    return m_contest.show().tileHasQuestion(n);
}

void TextBoard::reportEmptyTiles()
{
    ButtonArray &tiles = m_main.textTiles();
    if (!tiles.firstShowing())
        return;
    const int n = qMin(boardTiles(), kLastWalked);
    int empty = 0;
    for (int k = 1; k <= n; ++k) {
        const TileButton *t = tiles.existing(k);
        if (t && !m_contest.show().board().isUsed(k) && !tileHasQuestion(k))
            ++empty;
    }
    // For 50 tiles of a.txt from question 1 the key is “a.txt|50|1”; another bank, size or start
    // is reported again, the same one stays quiet.
    const QString key = settings().currentBankName().trimmed() + QLatin1Char('|') +
                        QString::number(n) + QLatin1Char('|') +
                        QString::number(settings().rangeStart());
    if (empty == 0 || key == m_emptyTilesReported)
        return;
    // Noted before the message goes up, so a call made while it is open does not repeat it.
    m_emptyTilesReported = key;
    m_contest.prompter().message(&screen(), emptyTilesText(empty));
}

QString emptyTilesText(int count)
{
    return QCoreApplication::translate(
               "TextBoard",
               "提示：题库的题目少于题板个数，有 %1 个题板没有题目，随机选题不会选到它们。")
        .arg(count);
}

void TextBoard::saveBoardMarker()
{
    const QString name = settings().currentBankName().trimmed();
    if (!refuseUnlessPlainName(name))
        return;
    const int n = boardTiles();
    // Tiles beyond the board's last do not exist: nothing is written.
    if (n >= BoardState::Size)
        return;
    const QStringList captions = m_contest.show().board().captions(n);
    const QString marker = boardMarkerPath(m_contest.dir(), name);
    m_contest.markerWritten(writeTextFile(marker, boardMarkerText(captions)), marker);
}

bool TextBoard::pickBank(const QString &fileName)
{
    const QString name = fileName.trimmed();
    if (name.size() <= 4) {
        m_contest.prompter().message(&screen(), tr("文件名不能少于4个字母"));
        return false;
    }
    // The name comes from the command line too: it must stay inside 文字题.
    if (!refuseUnlessPlainName(name))
        return false;
    // Path and name go in before the bank is reopened, as rebuildBoard() and its marker lookup
    // take the name from the settings.
    settings().setText(ShowSettings::Text::BankSourcePath,
                       m_contest.dir().path(QStringLiteral("文字题/") + name));
    settings().setText(ShowSettings::Text::CurrentBankName, name);
    BankBoard &bank = BankBoard::of(m_contest);
    bank.clearQuestionList();
    bank.reopenBank();
    // The result is not used: true from pickBank() means the name was accepted, and an empty bank
    // has had its message from checkBoard().
    rebuildBoard();
    autoTileFontSize();
    reportEmptyTiles();
    m_contest.checkMarkerFolder(m_contest.dir().path(QStringLiteral("文字题")));
    m_main.setWindowTitle(QStringLiteral("Quizmara  -  ") + bankTitle(name));
    return true;
}

int TextBoard::boardTiles() const
{
    // 100000 by 100000 is past what an int holds, so the product is taken in 64 bits and cut to
    // 1073741824, still far above the board's limit.
    const qint64 n = qint64(settings().boardColumns()) * qint64(settings().boardRows());
    return int(qMin<qint64>(n, 1 << 30));
}

bool TextBoard::chooseTileFont()
{
    ButtonArray &tiles = m_main.textTiles();
    const QFont current = tiles.templateButton()->font();
    const auto chosen = m_contest.prompter().chooseFont(
        &screen(), Prompter::FontChoice{current, QColor()}, false, false);
    if (!chosen)
        return false;
    // Face and style only: the caption size is fitted to the tiles below.
    QFont font = current;
    font.setFamily(chosen->font.family());
    font.setItalic(chosen->font.italic());
    font.setBold(chosen->font.bold());
    tiles.setFont(font, 401);

    const std::pair<const char *, QString> files[] = {
        {"fontname.txt", font.family()},
        {"FontItalic.txt", formatBoolean(font.italic())},
        {"FontBold.txt", formatBoolean(font.bold())},
    };
    for (const auto &[file, value] : files) {
        // The first failed write ends the loop: the tiles already have the new face, the files
        // after it keep their old values, and the host is told.
        if (!settings().writeSetting(QLatin1String(file), value)) {
            screen().tellNotSaved();
            return false;
        }
    }
    layoutBoard();
    autoTileFontSize();
    return true;
}
