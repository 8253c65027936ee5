#include "app/fileboards.h"

#include "app/listview.h"
#include "app/mainscreen.h"
#include "app/widgets.h"
#include "common/pictures.h"
#include "common/textfile.h"
#include "page/questionpage.h"
#include "questions/markers.h"
#include "sound/cueplayer.h"
#include "stage/contest.h"
#include "stage/screens.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace
{

constexpr int kTwipsPerPixel = 15;

const QString kMarkerSuffix = QStringLiteral(".已答");

struct KindInfo {
    const char *listing; // the main screen's folder listing
    QString folder;
    QString title;
    MarkerKind marker;
};

KindInfo info(FileKind kind)
{
    switch (kind) {
    case FileKind::Picture:
        return {"File2", QStringLiteral("图片题/"),
                QCoreApplication::translate("FileBoards", "Quizmara  -  图片题列表"),
                MarkerKind::Picture};
    case FileKind::Media:
        return {"File3", QStringLiteral("音视频题/"),
                QCoreApplication::translate("FileBoards", "Quizmara  -  音视频题"),
                MarkerKind::Media};
    case FileKind::Custom:
        break;
    }
    return {"File4", QStringLiteral("自定义题/"),
            QCoreApplication::translate("FileBoards", "Quizmara  -  自定义题"), MarkerKind::Custom};
}

ButtonArray &tilesOf(MainScreen &main, FileKind kind)
{
    switch (kind) {
    case FileKind::Picture:
        return main.pictureTiles();
    case FileKind::Media:
        return main.mediaTiles();
    case FileKind::Custom:
        break;
    }
    return main.customTiles();
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

// The answer beside a question, or the host's cue to announce it.
QString answerText(const QString &answerFile)
{
    if (isFile(answerFile))
        if (std::optional<QString> text = readTextFile(answerFile))
            return *text;
    return QCoreApplication::translate("FileBoards", "请主持人公布答案！");
}

// 60 % of the screen each way, centred, lifted by 500 twips: where the picture or the
// player stands on the page. In pixels.
QRect mediaRect(const QWidget &page)
{
    const QScreen *s = page.screen();
    const QSize screen = s ? s->geometry().size() : page.size();
    const double sw = double(screen.width()) * kTwipsPerPixel;
    const double sh = double(screen.height()) * kTwipsPerPixel;
    const double w = 0.6 * sw, h = 0.6 * sh;
    const double left = (sw - w) / 2, top = (sh - h) / 2 - 500;
    return QRect(qRound(left / kTwipsPerPixel), qRound(top / kTwipsPerPixel),
                 qRound(w / kTwipsPerPixel), qRound(h / kTwipsPerPixel));
}

} // namespace

FileBoards::FileBoards(Contest &contest, MainScreen &main)
    : QObject(&main), m_contest(contest), m_main(main)
{
    setObjectName(QStringLiteral("fileBoards"));
    m_contest.shell().noProgram = [self = QPointer<FileBoards>(this)](const QString &path) {
        if (self)
            self->reportNoProgram(path);
    };
    auto onMenu = [this, &main](const char *name, std::function<void()> action) {
        if (auto *a = main.findChild<QAction *>(QLatin1String(name)))
            connect(a, &QAction::triggered, this, std::move(action));
    };
    onMenu("picte", [this] { showBoard(FileKind::Picture); });
    onMenu("SAMK", [this] { showBoard(FileKind::Media); });
    onMenu("sjhiu", [this] { showBoard(FileKind::Custom); });
    onMenu("rensub", [this] { showHelp(FileKind::Picture); });
    onMenu("dfedddd", [this] { showHelp(FileKind::Media); });
    onMenu("atuot", [this] { showHelp(FileKind::Custom); });
    for (FileKind kind : {FileKind::Picture, FileKind::Media, FileKind::Custom}) {
        tilesOf(main, kind).onCreate = [this, kind](int k, TileButton *b) {
            connect(b, &QAbstractButton::clicked, this, [this, kind, k] {
                if (!m_contest.pageJustClosed())
                    tileClicked(kind, k);
            });
        };
    }
}

FileBoards &FileBoards::of(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    if (auto *existing = main.findChild<FileBoards *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new FileBoards(contest, main);
}

void FileBoards::showBoard(FileKind kind)
{
    const KindInfo k = info(kind);
    hideListViews(m_main);
    if (kind == FileKind::Custom)
        m_contest.cues().playCue(QStringLiteral("打开.wav"));
    dissolveTextBoard(m_contest, m_main, dissolvePauseMs);

    auto *listing = m_main.findChild<FolderListing *>(QLatin1String(k.listing));
    if (!listing)
        return;
    QStringList names = listing->refresh(m_contest.dir());
    if (kind == FileKind::Custom) {
        // Markers sit beside the documents; they are not questions.
        names.removeIf([](const QString &n) { return n.endsWith(kMarkerSuffix); });
        if (auto *list1 = m_main.findChild<QListWidget *>(QStringLiteral("List1"))) {
            list1->clear();
            list1->addItems(names);
        }
    }
    QStringList captions = names;
    if (kind == FileKind::Picture) {
        for (QString &c : captions)
            c.chop(4); // ".bmp"
    }
    ButtonArray &tiles = tilesOf(m_main, kind);
    if (!names.isEmpty())
        m_contest.checkMarkerFolder(m_contest.dir().path(k.folder));
    const int placed = placeListColumn(m_main, tiles, captions, [&](int i) {
        // A tile without a marker keeps the state it has; only the init commands enable.
        if (questionMarkerExists(m_contest.dir(), k.marker, captions[i - 1]))
            tiles.existing(i)->setEnabled(false);
    });
    m_main.setWindowTitle(k.title);
    if (placed < captions.size())
        m_contest.prompter().message(
            &m_main, tr("这个文件夹里有 %1 个题目，一屏最多能清楚地显示 %2 个；只列出了前 %2 个，"
                        "其余的请移到别的文件夹，用完再换。")
                         .arg(captions.size())
                         .arg(placed));
}

void FileBoards::tileClicked(FileKind kind, int k)
{
    switch (kind) {
    case FileKind::Picture:
        openPictureQuestion(k);
        break;
    case FileKind::Media:
        openMediaQuestion(k);
        break;
    case FileKind::Custom:
        openCustomQuestion(k);
        break;
    }
}

QuestionPage *FileBoards::lastPage() const
{
    return m_page.data();
}

QuestionPage *FileBoards::freshPage()
{
    m_page = new QuestionPage(m_contest, &m_main);
    return m_page;
}

void FileBoards::openPictureQuestion(int k)
{
    TileButton *tile = m_main.pictureTiles().existing(k);
    if (!tile)
        return;
    const QString caption = fullCaption(tile);
    closeQuestionPage(m_main);
    const QString picture =
        m_contest.dir().path(info(FileKind::Picture).folder + caption + QStringLiteral(".bmp"));
    if (!isFile(picture)) {
        if (auto *surprise = m_main.findChild<QPushButton *>(QStringLiteral("Command5")))
            surprise->click();
        return;
    }
    tile->setEnabled(false);
    markUsed(MarkerKind::Picture, caption);

    QuestionPage *page = freshPage();
    QLabel *image = page->questionPicture();
    image->setGeometry(mediaRect(*page));
    // Whatever the file's name says, the content decides how it is read; the picture keeps
    // its proportions inside its area.
    const QImage content = loadPictureByContent(picture);
    image->setScaledContents(false);
    image->setAlignment(Qt::AlignCenter);
    if (!content.isNull())
        image->setPixmap(QPixmap::fromImage(
            content.scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_contest.state().answerText = answerText(m_contest.dir().path(
        info(FileKind::Picture).folder + caption + QStringLiteral(".bmp.txt")));
    image->show();

    m_contest.state().countdownWarnArmed = CountdownWarnArmed::Armed;
    m_contest.stage().present(page, Stage::Role::Audience, Stage::View::Page);
    m_contest.show().noteTileOpened(QStringLiteral("picture"), k, -1, caption);
    m_contest.cues().playCue(QStringLiteral("开题.wav"));
}

void FileBoards::openMediaQuestion(int k)
{
    TileButton *tile = m_main.mediaTiles().existing(k);
    if (!tile)
        return;
    const QString caption = fullCaption(tile);
    closeQuestionPage(m_main);
    const QString medium = m_contest.dir().path(info(FileKind::Media).folder + caption);
    if (!isFile(medium)) {
        m_contest.prompter().message(&m_main, tr("题目没找到，请检查该题是否存在？"));
        return;
    }
    QuestionPage *page = freshPage();
    page->player()->setGeometry(mediaRect(*page));
    page->player()->show();
    tile->setEnabled(false);
    markUsed(MarkerKind::Media, caption);
    m_contest.state().answerText = answerText(
        m_contest.dir().path(info(FileKind::Media).folder + caption + QStringLiteral(".txt")));
    m_contest.state().countdownWarnArmed = CountdownWarnArmed::Armed;
    m_contest.stage().present(page, Stage::Role::Audience, Stage::View::Page);
    m_contest.show().noteTileOpened(QStringLiteral("media"), k, -1, caption);
    // Loaded and stopped: the host starts it from the page. No cue over the medium.
    page->setMedia(medium, 95);
}

void FileBoards::openCustomQuestion(int k)
{
    TileButton *tile = m_main.customTiles().existing(k);
    if (!tile)
        return;
    const QString caption = fullCaption(tile);
    const QString document = m_contest.dir().path(info(FileKind::Custom).folder + caption);
    if (!isFile(document))
        return;
    markUsed(MarkerKind::Custom, caption);
    m_contest.show().noteTileOpened(QStringLiteral("custom"), k, -1, caption);
    shellDoc(document);
    tile->setEnabled(false);
}

void FileBoards::markUsed(MarkerKind kind, const QString &caption)
{
    m_contest.markerWritten(writeQuestionMarker(m_contest.dir(), kind, caption),
                            questionMarkerPath(m_contest.dir(), kind, caption));
}

void FileBoards::shellDoc(const QString &path)
{
    if (!m_contest.shell().openDocument(path))
        reportNoProgram(path);
}

void FileBoards::reportNoProgram(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    const QString name = QFileInfo(path).fileName();
    m_contest.prompter().message(
        &m_main,
        suffix.isEmpty()
            ? tr("提示：无法打开“%1”：系统中没有能打开这种文件的程序。请安装能打开它的软件"
                 "（例如 WPS、LibreOffice 或 PDF 阅读器），或在系统中为这种文件设置默认打开方式。")
                  .arg(name)
            : tr("提示：无法打开“%1”：系统中没有能打开“.%2”文件的程序。请安装能打开它的软件"
                 "（例如 WPS、LibreOffice 或 PDF 阅读器），或在系统中为这种文件设置默认打开方式。")
                  .arg(name, suffix));
}

QString FileBoards::helpText(FileKind kind)
{
    // The folder's name on disk, the same in every language.
    const QString folder = info(kind).folder.chopped(1);
    switch (kind) {
    case FileKind::Picture:
        return tr("格式如下：如题目是“找不同.bmp”、则“正确答案”是“找不同.bmp.txt”，"
                  "二个文件均放在安装目录“%1”文夹下。")
                   .arg(folder) +
               QLatin1Char('\r') + tr("注：题目限BMP格式。");
    case FileKind::Media:
        return tr("格式如下：如题目是“猜歌名.mp3”、则“正确答案”是“猜歌名.mp3.txt”，"
                  "二个文件均放在安装目录“%1”文夹下。")
                   .arg(folder) +
               QLatin1Char('\r') + tr("注：题目限mp3、wav、avi、mpeg格式。");
    case FileKind::Custom:
        break;
    }
    return tr("将题目文件，放在安装目录“%1”文夹下。格式不限，“自定义题”正确答案需主持人公布。")
        .arg(folder);
}

void FileBoards::showHelp(FileKind kind)
{
    m_contest.prompter().message(&m_main, helpText(kind));
}
