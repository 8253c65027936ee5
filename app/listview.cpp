#include "app/listview.h"

#include "app/mainscreen.h"
#include "app/widgets.h"
#include "page/questionpage.h"
#include "setup/board.h"
#include "setup/settingsscreen.h"
#include "stage/contest.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QThread>

namespace
{

constexpr int kTwipsPerPixel = 15;
constexpr int kLastWalked = 401;

int toPixels(double twips)
{
    return qRound(twips / kTwipsPerPixel);
}

} // namespace

ListLayout listLayout(double scaleWidth, double scaleHeight, int count, double outerWidth)
{
    ListLayout l;
    l.rowH = scaleHeight / (count + 2);
    l.btnW = int(scaleWidth / 2.5);
    l.left = (outerWidth - l.btnW) / 2;
    return l;
}

QString widestCaption(const QStringList &captions,
                      const std::function<double(const QString &)> &width)
{
    QString widest = QStringLiteral("159");
    for (const QString &c : captions) {
        if (!(width(widest) > width(c)))
            widest = c;
    }
    return widest;
}

int fitListFontSize(const std::function<QSizeF(int)> &size, double rowH, int btnW, int maxPoints)
{
    int points = 2;
    QSizeF s;
    do {
        ++points;
        s = size(points);
    } while (s.height() < 0.65 * rowH && s.width() < 0.7 * btnW && points < maxPoints);
    return points;
}

QString fullCaption(const QWidget *button)
{
    const QVariant full = button->property(kFullCaption);
    if (full.isValid())
        return full.toString();
    const auto *b = qobject_cast<const QAbstractButton *>(button);
    return b ? b->text() : QString();
}

int listRowsThatFit(MainScreen &main, ButtonArray &buttons)
{
    // A row is readable when a caption of the smallest readable size takes no more than
    // the 65 % of its height that the font fit allows.
    QFont f = buttons.templateButton()->font();
    f.setPointSize(kReadableListPoints);
    const double lineTwips = QFontMetricsF(f).height() * kTwipsPerPixel;
    const int rows = int(main.scaleHeight() / (lineTwips / 0.65)) - 2;
    return qBound(1, rows, ButtonArray::Size - 1);
}

int placeListColumn(MainScreen &main, ButtonArray &buttons, const QStringList &allCaptions,
                    const std::function<void(int)> &placed)
{
    // Captions past what fits are not placed, nor measured (a folder of thousands of
    // files would otherwise take seconds to show slivers).
    const QStringList captions = allCaptions.mid(0, listRowsThatFit(main, buttons));
    const int count = int(captions.size());
    const ListLayout l = listLayout(main.scaleWidth(), main.scaleHeight(), count,
                                    main.frameGeometry().width() * kTwipsPerPixel);

    // The two hidden measuring labels, in the buttons' face.
    auto *label3 = main.findChild<QLabel *>(QStringLiteral("Label3"));
    auto *label4 = main.findChild<QLabel *>(QStringLiteral("Label4"));
    const QFont face = buttons.templateButton()->font();
    auto measure = [&face](QLabel *label, const QString &text, int points) {
        QFont f = face;
        f.setPointSize(points);
        label->setFont(f);
        label->setText(text);
        label->adjustSize();
        return QSizeF(label->width() * kTwipsPerPixel, label->height() * kTwipsPerPixel);
    };
    int points = 12;
    if (label3 && label4) {
        // Both labels carry the same face, so one measures the name and one the widest.
        const QString widest = widestCaption(captions, [&](const QString &text) {
            measure(label4, text, 2);
            return double(label4->width());
        });
        points = fitListFontSize([&](int p) { return measure(label3, widest, p); }, l.rowH, l.btnW);
    }
    points = qMax(points, kReadableListPoints);

    buttons.templateButton()->move(buttons.templateButton()->x(), 0);
    int k = 1;
    for (; k <= count; ++k) {
        TileButton *b = buttons.at(k);
        if (!b)
            break; // no element beyond the array: the list stops here
        QFont f = b->font();
        f.setPointSize(points);
        b->setFont(f);
        // Too wide at a readable size: cut short with "…", the whole name in the tooltip.
        const int room = qMax(0, toPixels(l.btnW) - 2 * QFontMetrics(f).averageCharWidth());
        const QString shown = QFontMetrics(f).elidedText(captions[k - 1], Qt::ElideMiddle, room);
        b->setText(shown);
        b->setToolTip(shown == captions[k - 1] ? QString() : captions[k - 1]);
        b->setProperty(kFullCaption, captions[k - 1]);
        b->setGeometry(toPixels(l.left), toPixels(l.top(k)), toPixels(l.btnW), toPixels(l.rowH));
        b->show();
        b->raise();
        if (placed)
            placed(k);
    }
    return k - 1;
}

void hideListViews(MainScreen &main)
{
    for (ButtonArray *a :
         {&main.bankButtons(), &main.pictureTiles(), &main.mediaTiles(), &main.customTiles()})
        a->hideRange(0, kLastWalked);
    for (int i = 0; i < 4; ++i) {
        if (PictureButton *p = main.kindPicture(i))
            p->hide();
    }
}

void dissolveTextBoard(Contest &contest, MainScreen &main, int pauseMs)
{
    SettingsScreen &settings = contest.settings();
    const qint64 n = qint64(settings.boardColumns()) * settings.boardRows();
    const qint64 m = qMin<qint64>(n, 100);
    ButtonArray &tiles = main.textTiles();
    const int draws = int(1.5 * double(m));
    for (int i = 0; i < draws; ++i) {
        QCoreApplication::processEvents();
        const qint64 r = qint64(double(n) * contest.random().next()) + 1;
        // A board larger than the array has no tile r: nothing to hide.
        TileButton *t = r < ButtonArray::Size ? tiles.existing(int(r)) : nullptr;
        if (t && !t->isHidden()) {
            t->hide();
            if (pauseMs > 0)
                QThread::msleep(pauseMs); // lets each vanishing tile be seen
        }
    }
    tiles.hideRange(1, int(qMin<qint64>(n, ButtonArray::Size - 1)));
}

void closeQuestionPage(MainScreen &main)
{
    for (QuestionPage *page : main.findChildren<QuestionPage *>()) {
        if (page->isVisible())
            page->replaceQuietly();
    }
}

bool refuseOversizedBoard(Contest &contest, MainScreen &main)
{
    SettingsScreen &settings = contest.settings();
    if (qint64(settings.boardColumns()) * settings.boardRows() <= kMaxBoardTiles)
        return false;
    contest.prompter().message(
        &main, QCoreApplication::translate(
                   "ListView", "参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。"));
    return true;
}
