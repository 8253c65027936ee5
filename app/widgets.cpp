#include "app/widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
QPixmap scaledTo(const QImage &picture, const QSize &size, QPixmap &cache)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    if (cache.size() != size)
        cache = QPixmap::fromImage(
            picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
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

    const QString caption = text();
    if (caption.isEmpty())
        return;
    // Outlined caption: white fill with a dark rim reads on bright and dark tiles alike.
    QFont f = font();
    p.setFont(f);
    const QFontMetrics fm(f);
    const QStringList lines = caption.split(QLatin1Char('\n'));
    const int lineHeight = fm.height();
    const int total = lineHeight * int(lines.size());
    int y = (r.height() - total) / 2 + fm.ascent();
    QPainterPath path;
    for (const QString &line : lines) {
        const int x = (r.width() - fm.horizontalAdvance(line)) / 2;
        path.addText(x, y, f, line);
        y += lineHeight;
    }
    const qreal rim = qMax<qreal>(2.0, f.pointSizeF() > 0 ? f.pointSizeF() / 10.0 : 2.0);
    p.setPen(QPen(QColor(20, 20, 40, isEnabled() ? 230 : 150), rim, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? QColor(255, 255, 255) : QColor(225, 225, 225));
    p.drawPath(path);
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
    m_scaled = QPixmap();
    update();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_renderer && m_scaled.size() != size() && !size().isEmpty())
        m_scaled = QPixmap::fromImage(m_renderer(size()));
    const QPixmap pix = scaledTo(m_picture, size(), m_scaled);
    if (!pix.isNull())
        p.drawPixmap(0, 0, pix);
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        emit released();
}
