#include "common/artwork.h"

#include "common/textfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdint>
#include <cstring>

// Everything here is vector drawing, so a picture can be rendered crisp at the size it is
// shown at; the cached pictures are the natural sizes.

namespace
{

const QString kCjkSans = QStringLiteral("Noto Sans CJK SC");

// A small deterministic generator: the artwork must look the same on every start.
class Lcg
{
public:
    explicit Lcg(std::uint32_t seed) : m_s(seed) {}
    double next()
    {
        m_s = m_s * 1664525u + 1013904223u;
        return (m_s >> 8) / double(1u << 24);
    }

private:
    std::uint32_t m_s;
};

QPainterPath roundedRect(const QRectF &r, qreal radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// ---- KindPicker buttons (designed on a 350 x 100 canvas) -------------------------------

void drawDocumentIcon(QPainter &p, const QColor &accent)
{
    // A sheet with a folded corner and text lines.
    QPainterPath sheet;
    sheet.moveTo(30, 22);
    sheet.lineTo(62, 22);
    sheet.lineTo(76, 36);
    sheet.lineTo(76, 80);
    sheet.lineTo(30, 80);
    sheet.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(62, 22);
    fold.lineTo(62, 36);
    fold.lineTo(76, 36);
    fold.closeSubpath();
    p.setBrush(QColor(200, 215, 245));
    p.drawPath(fold);
    p.setPen(QPen(accent, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(37, 44), QPointF(69, 44));
    p.drawLine(QPointF(37, 53), QPointF(69, 53));
    p.drawLine(QPointF(37, 62), QPointF(69, 62));
    p.drawLine(QPointF(37, 71), QPointF(58, 71));
}

void drawPictureIcon(QPainter &p, const QColor &accent)
{
    // A framed landscape: sun over two hills.
    const QRectF frame(22, 26, 60, 48);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(frame, 5, 5);
    const QRectF inner = frame.adjusted(5, 5, -5, -5);
    p.setBrush(QColor(214, 230, 255));
    p.drawRect(inner);
    p.save();
    p.setClipRect(inner);
    p.setBrush(QColor(255, 200, 40));
    p.drawEllipse(QPointF(65, 40), 5.5, 5.5);
    QPainterPath hills;
    hills.moveTo(inner.left(), inner.bottom());
    hills.lineTo(38, 47);
    hills.lineTo(50, 59);
    hills.lineTo(60, 51);
    hills.lineTo(inner.right(), inner.bottom());
    hills.closeSubpath();
    p.setBrush(accent);
    p.drawPath(hills);
    p.restore();
}

void drawMediaIcon(QPainter &p, const QColor &accent)
{
    // A film frame with sprocket holes and a play mark, and a music note beside it.
    const QRectF film(18, 28, 50, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(film, 4, 4);
    p.setBrush(accent);
    for (int i = 0; i < 5; ++i) {
        p.drawRoundedRect(QRectF(film.left() + 4 + i * 9.2, film.top() + 3, 5, 4), 1, 1);
        p.drawRoundedRect(QRectF(film.left() + 4 + i * 9.2, film.bottom() - 7, 5, 4), 1, 1);
    }
    QPainterPath play;
    play.moveTo(37, 41);
    play.lineTo(37, 59);
    play.lineTo(52, 50);
    play.closeSubpath();
    p.drawPath(play);
    // Note: head and stem with a flag.
    p.setBrush(Qt::white);
    p.save();
    p.translate(74, 72);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 7, 5);
    p.restore();
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(80, 70), QPointF(80, 38));
    QPainterPath flag;
    flag.moveTo(80, 38);
    flag.cubicTo(88, 42, 90, 48, 86, 55);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flag);
}

QPainterPath starPath(QPointF c, qreal outer, qreal inner, int points = 5)
{
    QPainterPath star;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = (i % 2) ? inner : outer;
        const qreal a = -M_PI / 2 + i * M_PI / points;
        const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    return star;
}

void drawCustomIcon(QPainter &p, const QColor &accent)
{
    // A large star with two small sparkles: "anything you like".
    p.setPen(QPen(QColor(255, 255, 255), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(starPath(QPointF(48, 53), 30, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 40));
    p.drawPath(starPath(QPointF(48, 55), 11, 5));
    p.setBrush(Qt::white);
    p.drawPath(starPath(QPointF(80, 25), 8, 2.4, 4));
    p.drawPath(starPath(QPointF(20, 80), 6, 1.8, 4));
    Q_UNUSED(accent);
}

QString kindName(Artwork which)
{
    switch (which) {
    case Artwork::KindText:
        return QCoreApplication::translate("Artwork", "文字题库");
    case Artwork::KindPicture:
        return QCoreApplication::translate("Artwork", "图片题");
    case Artwork::KindMedia:
        return QCoreApplication::translate("Artwork", "音视频题");
    default:
        return QCoreApplication::translate("Artwork", "自定义题");
    }
}

void drawKindButton(QPainter &p, Artwork which)
{
    const QRectF body(3, 2, 344, 94);
    const qreal radius = 20;

    // Soft shadow under the button.
    for (int i = 0; i < 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 20, 38 - i * 8));
        p.drawPath(roundedRect(body.adjusted(-i * 0.7, 1.5 + i * 0.6, i * 0.7, 1.5 + i * 0.8),
                               radius + i));
    }

    QLinearGradient base(body.topLeft(), body.bottomLeft());
    base.setColorAt(0.0, QColor(58, 116, 246));
    base.setColorAt(0.48, QColor(20, 66, 198));
    base.setColorAt(0.52, QColor(12, 50, 172));
    base.setColorAt(1.0, QColor(6, 24, 98));
    p.setBrush(base);
    p.setPen(Qt::NoPen);
    p.drawPath(roundedRect(body, radius));

    // Glow from below, as if lit from the stage.
    QRadialGradient glow(QPointF(175, 118), 170, QPointF(175, 118));
    glow.setColorAt(0.0, QColor(90, 200, 255, 110));
    glow.setColorAt(1.0, QColor(90, 200, 255, 0));
    p.setBrush(glow);
    p.drawPath(roundedRect(body, radius));

    // Gloss on the upper half.
    const QRectF gloss(body.left() + 5, body.top() + 4, body.width() - 10, body.height() * 0.46);
    QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
    shine.setColorAt(0.0, QColor(255, 255, 255, 150));
    shine.setColorAt(1.0, QColor(255, 255, 255, 18));
    p.setBrush(shine);
    p.drawPath(roundedRect(gloss, radius - 5));

    // Rim: bright above, dark below.
    QLinearGradient rim(body.topLeft(), body.bottomLeft());
    rim.setColorAt(0.0, QColor(190, 220, 255));
    rim.setColorAt(1.0, QColor(4, 16, 70));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 2.4));
    p.drawPath(roundedRect(body.adjusted(1.2, 1.2, -1.2, -1.2), radius - 1));
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.drawPath(roundedRect(body.adjusted(4, 4, -4, -4), radius - 4));

    // Icon well: a darker disc so the white icon stands out.
    QRadialGradient well(QPointF(52, 50), 42);
    well.setColorAt(0.0, QColor(6, 26, 100, 150));
    well.setColorAt(1.0, QColor(6, 26, 100, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(well);
    p.drawEllipse(QPointF(52, 50), 42, 42);

    const QColor accent(26, 78, 210);
    p.save();
    // Icons are drawn in a 100 x 100 box; shift and scale them into the left part.
    p.translate(4, 2);
    p.scale(0.96, 0.96);
    // A faint drop shadow of the icon first.
    switch (which) {
    case Artwork::KindText:
        drawDocumentIcon(p, accent);
        break;
    case Artwork::KindPicture:
        drawPictureIcon(p, accent);
        break;
    case Artwork::KindMedia:
        drawMediaIcon(p, accent);
        break;
    default:
        drawCustomIcon(p, accent);
        break;
    }
    p.restore();

    // Divider between icon and name.
    QLinearGradient div(QPointF(0, 18), QPointF(0, 82));
    div.setColorAt(0.0, QColor(255, 255, 255, 0));
    div.setColorAt(0.5, QColor(255, 255, 255, 120));
    div.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(QPen(QBrush(div), 1.5));
    p.drawLine(QPointF(104, 18), QPointF(104, 82));

    const QString name = kindName(which);

    // The name, as large as fits the space right of the icon, yellow with a dark edge.
    const QRectF textBox(112, 10, 226, 80);
    QFont font(kCjkSans);
    font.setWeight(QFont::Black);
    font.setPixelSize(52);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QFontMetricsF fm(font);
    const qreal fit = textBox.width() / fm.horizontalAdvance(name);
    if (fit < 1.0) {
        font.setPixelSize(int(52 * fit));
        fm = QFontMetricsF(font);
    }
    QPainterPath text;
    const qreal tw = fm.horizontalAdvance(name);
    const QRectF tight = fm.tightBoundingRect(name);
    const qreal x = textBox.left() + (textBox.width() - tw) / 2;
    const qreal y = textBox.center().y() - tight.center().y();
    text.addText(QPointF(x, y), font, name);

    p.setBrush(QColor(0, 10, 50, 140));
    p.setPen(Qt::NoPen);
    p.drawPath(text.translated(1.5, 2.5));
    p.setPen(QPen(QColor(6, 22, 80), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(text);
    QLinearGradient gold(QPointF(0, y - tight.height()), QPointF(0, y));
    gold.setColorAt(0.0, QColor(255, 250, 170));
    gold.setColorAt(0.45, QColor(255, 226, 40));
    gold.setColorAt(1.0, QColor(255, 184, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawPath(text);
}

// ---- Tiles ---------------------------------------------------------------------------------

void drawTile(QPainter &p, const QSizeF &size, bool answered)
{
    const qreal w = size.width(), h = size.height();
    const qreal m = qMax<qreal>(1.5, qMin(w, h) * 0.035);
    const qreal radius = qMin(w, h) * 0.14;
    const QRectF body(m, m, w - 2 * m, h - 2 * m);

    // The tile sits in a dark socket so it reads as a card on any background.
    p.fillRect(QRectF(0, 0, w, h), QColor(8, 18, 60));

    QLinearGradient base(body.topLeft(), body.bottomLeft());
    if (!answered) {
        base.setColorAt(0.0, QColor(255, 249, 214));
        base.setColorAt(0.35, QColor(255, 222, 92));
        base.setColorAt(1.0, QColor(242, 158, 0));
    } else {
        base.setColorAt(0.0, QColor(208, 214, 222));
        base.setColorAt(1.0, QColor(146, 156, 170));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(base);
    p.drawPath(roundedRect(body, radius));

    if (!answered) {
        // A warm sheen in the middle and gloss above.
        QRadialGradient sheen(body.center(), qMax(w, h) * 0.6);
        sheen.setColorAt(0.0, QColor(255, 255, 235, 110));
        sheen.setColorAt(1.0, QColor(255, 255, 235, 0));
        p.setBrush(sheen);
        p.drawPath(roundedRect(body, radius));
        const QRectF gloss(body.left() + m, body.top() + m * 0.8, body.width() - 2 * m,
                           body.height() * 0.42);
        QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
        shine.setColorAt(0.0, QColor(255, 255, 255, 170));
        shine.setColorAt(1.0, QColor(255, 255, 255, 10));
        p.setBrush(shine);
        p.drawPath(roundedRect(gloss, radius * 0.8));
    } else {
        // Fine diagonal hatching: used, out of play.
        p.save();
        p.setClipPath(roundedRect(body, radius));
        p.setPen(QPen(QColor(255, 255, 255, 45), qMax<qreal>(1.0, h * 0.012)));
        const qreal step = qMax<qreal>(6.0, h * 0.07);
        for (qreal x = -h; x < w; x += step)
            p.drawLine(QPointF(x, h), QPointF(x + h, 0));
        p.restore();
    }

    // Rim.
    QLinearGradient rim(body.topLeft(), body.bottomLeft());
    if (!answered) {
        rim.setColorAt(0.0, QColor(255, 255, 240));
        rim.setColorAt(1.0, QColor(160, 90, 0));
    } else {
        rim.setColorAt(0.0, QColor(235, 238, 242));
        rim.setColorAt(1.0, QColor(90, 98, 112));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), qMax<qreal>(1.5, qMin(w, h) * 0.02)));
    p.drawPath(roundedRect(body.adjusted(1, 1, -1, -1), radius));

    if (answered) {
        // A green badge with a tick in the lower right corner: clearly done, and clear of
        // the caption in the middle.
        const qreal r = qMin(w, h) * 0.17;
        const QPointF c(body.right() - r * 1.25, body.bottom() - r * 1.25);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 50));
        p.drawEllipse(c + QPointF(r * 0.06, r * 0.1), r, r);
        QRadialGradient badge(c - QPointF(r * 0.3, r * 0.4), r * 1.4);
        badge.setColorAt(0.0, QColor(92, 214, 120));
        badge.setColorAt(1.0, QColor(22, 138, 64));
        p.setBrush(badge);
        p.setPen(QPen(Qt::white, qMax<qreal>(1.2, r * 0.1)));
        p.drawEllipse(c, r, r);
        QPainterPath tick;
        tick.moveTo(c + QPointF(-r * 0.48, r * 0.02));
        tick.lineTo(c + QPointF(-r * 0.12, r * 0.38));
        tick.lineTo(c + QPointF(r * 0.52, -r * 0.36));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, r * 0.22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    }
}

// ---- Backgrounds -------------------------------------------------------------------------

void drawMainBackground(QPainter &p, const QSizeF &size)
{
    const qreal w = size.width(), h = size.height();
    const qreal u = qMin(w / 1920.0, h / 1080.0); // design unit

    QRadialGradient base(QPointF(w * 0.5, h * 0.3), qMax(w, h) * 0.75);
    base.setColorAt(0.0, QColor(36, 70, 170));
    base.setColorAt(0.45, QColor(16, 34, 104));
    base.setColorAt(1.0, QColor(4, 9, 36));
    p.fillRect(QRectF(0, 0, w, h), base);

    // Stage light: rays fanning out from above the top edge.
    const QPointF origin(w * 0.5, -h * 0.12);
    QRadialGradient fade(origin, h * 1.15);
    fade.setColorAt(0.0, QColor(170, 210, 255, 32));
    fade.setColorAt(1.0, QColor(170, 210, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(fade);
    const int rays = 18;
    for (int i = 0; i < rays; ++i) {
        const qreal a0 = M_PI * (0.08 + 0.84 * i / rays);
        const qreal a1 = a0 + M_PI * 0.84 / rays * 0.45;
        const qreal r = qMax(w, h) * 1.6;
        QPainterPath ray;
        ray.moveTo(origin);
        ray.lineTo(origin + QPointF(r * qCos(a0), r * qSin(a0)));
        ray.lineTo(origin + QPointF(r * qCos(a1), r * qSin(a1)));
        ray.closeSubpath();
        p.drawPath(ray);
    }

    // A faint hexagon lattice for texture.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 170, 255, 16), qMax<qreal>(1.0, 1.2 * u)));
    const qreal hr = 46 * u;
    const qreal dx = hr * qSqrt(3.0), dy = hr * 1.5;
    for (int row = 0; row * dy < h + hr; ++row) {
        for (int col = 0; col * dx < w + dx; ++col) {
            const QPointF c(col * dx + ((row % 2) ? dx / 2 : 0), row * dy);
            QPolygonF hex;
            for (int k = 0; k < 6; ++k) {
                const qreal a = M_PI / 6 + k * M_PI / 3;
                hex << c + QPointF(hr * qCos(a), hr * qSin(a));
            }
            p.drawPolygon(hex);
        }
    }

    // Soft bokeh lights.
    Lcg rnd(20240611u);
    for (int i = 0; i < 46; ++i) {
        const QPointF c(rnd.next() * w, rnd.next() * h);
        const qreal r = (18 + rnd.next() * 70) * u;
        const bool warm = rnd.next() < 0.3;
        const int alpha = int(22 + rnd.next() * 40);
        QRadialGradient g(c, r);
        const QColor col = warm ? QColor(255, 210, 90, alpha) : QColor(120, 200, 255, alpha);
        g.setColorAt(0.0, col);
        g.setColorAt(0.7, QColor(col.red(), col.green(), col.blue(), alpha / 3));
        g.setColorAt(1.0, QColor(col.red(), col.green(), col.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    }

    // Golden sweeps along the bottom.
    for (int k = 0; k < 3; ++k) {
        QPainterPath wave;
        const qreal y0 = h * (0.86 + k * 0.035);
        wave.moveTo(-10, y0);
        wave.cubicTo(w * 0.3, y0 - h * (0.09 - k * 0.02), w * 0.65, y0 + h * 0.07, w + 10,
                     y0 - h * (0.05 + k * 0.01));
        QLinearGradient g(QPointF(0, 0), QPointF(w, 0));
        g.setColorAt(0.0, QColor(255, 200, 60, 0));
        g.setColorAt(0.5, QColor(255, 210, 80, 130 - k * 35));
        g.setColorAt(1.0, QColor(255, 200, 60, 0));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QBrush(g), (3.0 - k * 0.8) * u * 1.4));
        p.drawPath(wave);
    }

    // Vignette keeps the eye in the middle.
    QRadialGradient vignette(QPointF(w * 0.5, h * 0.5), qMax(w, h) * 0.72);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 10, 120));
    p.fillRect(QRectF(0, 0, w, h), vignette);
}

void drawQuestionPageBackground(QPainter &p, const QSizeF &size)
{
    // Light, calm paper for dark question text; the colour lives only at the edges.
    const qreal w = size.width(), h = size.height();
    const qreal u = qMin(w / 1920.0, h / 1080.0);

    QLinearGradient base(QPointF(0, 0), QPointF(0, h));
    base.setColorAt(0.0, QColor(252, 253, 255));
    base.setColorAt(1.0, QColor(228, 236, 248));
    p.fillRect(QRectF(0, 0, w, h), base);

    // Very faint rings in the lower right and upper left corners.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 9; ++i) {
        p.setPen(QPen(QColor(40, 90, 200, 14), 14 * u));
        p.drawEllipse(QPointF(w * 0.96, h * 1.02), (140 + i * 70) * u, (140 + i * 70) * u);
        p.setPen(QPen(QColor(240, 170, 20, 12), 10 * u));
        p.drawEllipse(QPointF(w * 0.02, -h * 0.06), (120 + i * 60) * u, (120 + i * 60) * u);
    }

    // Top and bottom bands: deep blue with a gold line, kept thin so the text area is clear.
    const qreal band = 0.032 * h;
    QLinearGradient top(QPointF(0, 0), QPointF(0, band));
    top.setColorAt(0.0, QColor(16, 44, 138));
    top.setColorAt(1.0, QColor(10, 28, 96));
    p.fillRect(QRectF(0, 0, w, band), top);
    p.fillRect(QRectF(0, band, w, qMax<qreal>(1.0, 4 * u)), QColor(246, 190, 30));

    QLinearGradient bottom(QPointF(0, h - band), QPointF(0, h));
    bottom.setColorAt(0.0, QColor(10, 28, 96));
    bottom.setColorAt(1.0, QColor(16, 44, 138));
    p.fillRect(QRectF(0, h - band, w, band), bottom);
    p.fillRect(QRectF(0, h - band - qMax<qreal>(1.0, 4 * u), w, qMax<qreal>(1.0, 4 * u)),
               QColor(246, 190, 30));

    // A soft shadow under the top band gives the page some depth.
    QLinearGradient shade(QPointF(0, band), QPointF(0, band + 22 * u));
    shade.setColorAt(0.0, QColor(10, 30, 90, 40));
    shade.setColorAt(1.0, QColor(10, 30, 90, 0));
    p.fillRect(QRectF(0, band + 4 * u, w, 22 * u), shade);
}

QSize naturalSize(Artwork which)
{
    switch (which) {
    case Artwork::UnansweredTile:
    case Artwork::AnsweredTile:
        return {200, 150};
    case Artwork::MainBackground:
    case Artwork::QuestionPageBackground:
        // Soft artwork that is stretched over the window anyway: 720p keeps the first
        // paint quick and still looks clean on a 1080p projector.
        return {1280, 720};
    default:
        return {350, 100};
    }
}

} // namespace

// Renders a built-in picture at any size; the KindPicker buttons keep their proportions
// only when asked at 3.5 : 1, as the main screen does.
QImage renderArtwork(Artwork which, const QSize &size)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    const QSizeF s(size);
    switch (which) {
    case Artwork::UnansweredTile:
        drawTile(p, s, false);
        break;
    case Artwork::AnsweredTile:
        drawTile(p, s, true);
        break;
    case Artwork::MainBackground:
        drawMainBackground(p, s);
        break;
    case Artwork::QuestionPageBackground:
        drawQuestionPageBackground(p, s);
        break;
    case Artwork::KindText:
    case Artwork::KindPicture:
    case Artwork::KindMedia:
    case Artwork::KindCustom:
        p.scale(s.width() / 350.0, s.height() / 100.0);
        drawKindButton(p, which);
        break;
    }
    p.end();
    return image;
}

QImage builtinPicture(Artwork which)
{
    static QHash<int, QImage> cache;
    const int key = int(which);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage image = renderArtwork(which, naturalSize(which));
    cache.insert(key, image);
    return image;
}

namespace
{

// Raised whenever a drawing above changes: older cache files are then left unused.
constexpr quint32 kDrawingVersion = 1;
constexpr char kCacheMagic[8] = {'Q', 'Z', 'A', 'R', 'T', 'W', 'K', '1'};

struct CacheHeader {
    char magic[8];
    quint32 version, format, width, height, bytesPerLine;
};

// A drawing without a see-through pixel (the backgrounds) in the opaque format, whose
// pixels are the same words: drawn by copying, not blended, and without the scan for
// see-through pixels that a pixmap made from it would start with.
QImage opaqueAsRgb32(QImage image)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return image;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return image;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

} // namespace

QString artworkCacheFile(Artwork which, const QSize &size, const QString &folder)
{
    // What the drawing depends on besides its size: the version of the drawings, the Qt
    // that rasterises them, the names in the interface language and whether their font is
    // there (asked of the font list: loading the font itself would cost what is saved).
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray::number(kDrawingVersion) + ' ' + qVersion() + ' ');
    const bool named = which == Artwork::KindText || which == Artwork::KindPicture ||
                       which == Artwork::KindMedia || which == Artwork::KindCustom;
    if (named) {
        const QString font = QFontDatabase::hasFamily(kCjkSans) ? kCjkSans : QString();
        h.addData((kindName(which) + QLatin1Char(' ') + font).toUtf8());
    }
    return QDir(folder).filePath(QStringLiteral("%1-%2x%3-%4.argb")
                                     .arg(int(which))
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(QString::fromLatin1(h.result().toHex().left(12))));
}

QImage cachedArtwork(Artwork which, const QSize &size, const QString &folder)
{
    if (size.isEmpty())
        return {};
    const QString file = artworkCacheFile(which, size, folder);
    QFile in(file);
    if (in.open(QIODevice::ReadOnly) && in.size() >= qint64(sizeof(CacheHeader))) {
        CacheHeader head;
        in.read(reinterpret_cast<char *>(&head), sizeof head);
        // Kept in either form opaqueAsRgb32 leaves a drawing in.
        const QImage::Format format = head.format == quint32(QImage::Format_RGB32)
                                          ? QImage::Format_RGB32
                                          : QImage::Format_ARGB32_Premultiplied;
        QImage image(size, format);
        const qint64 bytes = qint64(image.bytesPerLine()) * image.height();
        if (std::memcmp(head.magic, kCacheMagic, sizeof kCacheMagic) == 0 &&
            head.version == kDrawingVersion && head.format == quint32(image.format()) &&
            head.width == quint32(size.width()) && head.height == quint32(size.height()) &&
            head.bytesPerLine == quint32(image.bytesPerLine()) &&
            in.size() == qint64(sizeof head) + bytes &&
            in.read(reinterpret_cast<char *>(image.bits()), bytes) == bytes)
            return image;
    }
    QImage image = opaqueAsRgb32(renderArtwork(which, size));
    CacheHeader head;
    std::memcpy(head.magic, kCacheMagic, sizeof kCacheMagic);
    head.version = kDrawingVersion;
    head.format = quint32(image.format());
    head.width = quint32(size.width());
    head.height = quint32(size.height());
    head.bytesPerLine = quint32(image.bytesPerLine());
    QByteArray out(reinterpret_cast<const char *>(&head), sizeof head);
    out.append(reinterpret_cast<const char *>(image.constBits()),
               qsizetype(image.bytesPerLine()) * image.height());
    if (QDir().mkpath(folder))
        writeFileAtomic(file, out);
    return image;
}
