#include "app/widgets.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>

namespace {
// All tiles of a board show the same picture at the same size: scale it once for all of
// them instead of once per tile.
QPixmap sharedScaled(const QImage &picture, const QSize &size)
{
    static QHash<QPair<qint64, quint64>, QPixmap> cache;
    const QPair<qint64, quint64> key(picture.cacheKey(),
                                     (quint64(quint32(size.width())) << 32) | quint32(size.height()));
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 32)
        cache.clear();
    const QPixmap pix =
        QPixmap::fromImage(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    cache.insert(key, pix);
    return pix;
}

const QPointF kRing[] = {{1, 0},       {0.866, 0.5},   {0.5, 0.866},  {0, 1},
                         {-0.5, 0.866}, {-0.866, 0.5},  {-1, 0},       {-0.866, -0.5},
                         {-0.5, -0.866}, {0, -1},       {0.5, -0.866}, {0.866, -0.5}};

bool isSpriteCaption(const QString &caption)
{
    for (QChar ch : caption) {
        if (!ch.isDigit() && ch != QChar(0x00D7))
            return false;
    }
    return true;
}

// One character with its rim, drawn once per font, rim and colours.
QPixmap captionSprite(const QFont &font, QChar ch, int rim, const QColor &dark, const QColor &light)
{
    static QHash<QString, QPixmap> cache;
    const QString key = font.key() + QLatin1Char('|') + ch + QLatin1Char('|') + QString::number(rim) +
                        QLatin1Char('|') + QString::number(dark.rgba()) + QLatin1Char('|') +
                        QString::number(light.rgba());
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 512)
        cache.clear();
    const QFontMetrics fm(font);
    QImage img(fm.horizontalAdvance(ch) + 2 * rim + 2, fm.height() + 2 * rim + 2,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        const QPointF base(rim, rim + fm.ascent());
        p.setPen(dark);
        for (const QPointF &d : kRing)
            p.drawText(base + d * rim, QString(ch));
        p.setPen(light);
        p.drawText(base, QString(ch));
    }
    const QPixmap pix = QPixmap::fromImage(img);
    cache.insert(key, pix);
    return pix;
}

QPixmap scaledTo(const QImage &picture, const QSize &size, QPixmap &cache)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    if (cache.size() != size)
        cache = sharedScaled(picture, size);
    return cache;
}
} // namespace

TileButton::TileButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TileButton::setPicture(const QImage &picture)
{
    m_picture = picture;
    m_scaled = QPixmap();
    update();
}

void TileButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    const QPixmap pix = scaledTo(m_picture, r.size(), m_scaled);
    if (!pix.isNull()) {
        p.drawPixmap(0, 0, pix);
    } else {
        // A used question (disabled) is plainly subdued, so the room sees it is gone.
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, isEnabled() ? QColor(0x3a, 0x7b, 0xd5) : QColor(0x6b, 0x71, 0x7e));
        g.setColorAt(1, isEnabled() ? QColor(0x1c, 0x3f, 0x8c) : QColor(0x3b, 0x3f, 0x48));
        p.setBrush(g);
        p.setPen(QPen(QColor(0xff, 0xff, 0xff, 160), 2));
        p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 8, 8);
    }
    if (isDown())
        p.fillRect(r, QColor(0, 0, 0, 70));
    // A disabled tile (lit by the random pick, or a used file question) must stand out
    // from across the room, not only by a greyer caption.
    if (!isEnabled())
        p.fillRect(r, QColor(10, 10, 30, 130));

    const QString caption = text();
    if (caption.isEmpty())
        return;
    // Outlined caption: white letters on a dark rim read on bright and dark tiles alike.
    // The rim is the text drawn dark at offsets around the spot. Tile numbers are made
    // of a handful of characters, so those are drawn once per font as outlined sprites
    // and blitted: a board of 400 tiles then paints in a few milliseconds.
    const QFont f = font();
    const QFontMetrics fm(f);
    const qreal pt = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 0.75;
    const int rim = qBound(1, qRound(pt / 14.0), 8);
    const QColor dark(20, 20, 40, isEnabled() ? 230 : 150);
    const QColor light = isEnabled() ? QColor(255, 255, 255) : QColor(225, 225, 225);
    const QStringList lines = caption.split(QLatin1Char('\n'));
    const int lineHeight = fm.height();
    const int top = (r.height() - lineHeight * int(lines.size())) / 2;
    if (lines.size() == 1 && isSpriteCaption(caption)) {
        int width = 0;
        for (QChar ch : caption)
            width += fm.horizontalAdvance(ch);
        int x = (r.width() - width) / 2;
        for (QChar ch : caption) {
            p.drawPixmap(x - rim, top - rim, captionSprite(f, ch, rim, dark, light));
            x += fm.horizontalAdvance(ch);
        }
        return;
    }
    p.setFont(f);
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF line(0, top + i * lineHeight, r.width(), lineHeight);
        p.setPen(dark);
        for (const QPointF &d : kRing)
            p.drawText(line.translated(d * rim), Qt::AlignCenter, lines[i]);
        p.setPen(light);
        p.drawText(line, Qt::AlignCenter, lines[i]);
    }
}

ButtonArray::ButtonArray(QWidget *parent, const QString &name, const QString &designCaption)
    : m_parent(parent), m_name(name)
{
    auto *t = new TileButton(parent);
    t->setObjectName(name);
    t->setProperty("index", 0);
    t->setText(designCaption);
    t->hide();
    m_elements[0] = t;
}

TileButton *ButtonArray::existing(int index) const
{
    if (index < 0 || index >= Size)
        return nullptr;
    return m_elements[index];
}

TileButton *ButtonArray::at(int index)
{
    if (index < 0 || index >= Size)
        return nullptr;
    if (!m_elements[index]) {
        const TileButton *t = m_elements[0];
        auto *b = new TileButton(m_parent);
        b->setObjectName(m_name);
        b->setProperty("index", index);
        b->setFont(t->font());
        b->setText(t->text());
        b->setPicture(t->picture());
        b->setGeometry(t->geometry());
        b->hide();
        m_elements[index] = b;
        if (onCreate)
            onCreate(index, b);
    }
    return m_elements[index];
}

void ButtonArray::hideRange(int first, int last)
{
    for (int i = qMax(first, 0); i <= last && i < Size; ++i) {
        if (m_elements[i])
            m_elements[i]->hide();
    }
}

bool ButtonArray::firstShowing() const { return m_elements[1] && !m_elements[1]->isHidden(); }

void ButtonArray::setFont(const QFont &font, int last)
{
    for (int i = 0; i <= last && i < Size; ++i) {
        if (m_elements[i])
            m_elements[i]->setFont(font);
    }
}

PictureButton::PictureButton(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::setPicture(const QImage &picture)
{
    m_picture = picture;
    m_scaled = QPixmap();
    update();
}

void PictureButton::setRenderer(std::function<QImage(const QSize &)> renderer)
{
    m_renderer = std::move(renderer);
    m_drawn = QImage();
    m_scaled = QPixmap();
    update();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_renderer) {
        // Drawn as it comes, without a pixmap copy of it.
        if (m_drawn.size() != size() && !size().isEmpty())
            m_drawn = m_renderer(size());
        p.drawImage(0, 0, m_drawn);
        return;
    }
    const QPixmap pix = scaledTo(m_picture, size(), m_scaled);
    if (!pix.isNull())
        p.drawPixmap(0, 0, pix);
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        emit released();
}
