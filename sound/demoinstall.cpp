#include "sound/demoinstall.h"

#include "common/artwork.h"
#include "common/textfile.h"
#include "sound/synth.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace
{

struct DemoQuestion {
    const char16_t *options[5];
    const char16_t *answer;
    const char16_t *question;
};

// Single choice (one letter), fill-in (no options, the answer word, a blank in the
// question), true/false (two options) and multiple choice (several letters).
const DemoQuestion kQuestions[] = {
    {{u"A．东方红一号", u"B．神舟一号", u"C．嫦娥一号", u"D．天宫一号", u""},
     u"A",
     u"我国发射的第一颗人造地球卫星叫什么名字？"},
    {{u"A．大西洋", u"B．印度洋", u"C．太平洋", u"D．北冰洋", u""},
     u"C",
     u"世界上面积最大的海洋是哪一个？"},
    {{u"", u"", u"", u"", u""}, u"北京", u"中华人民共和国的首都是______。"},
    {{u"A．对", u"B．错", u"", u"", u""}, u"B", u"判断：鲸鱼是鱼类。"},
    {{u"A．李白", u"B．白居易", u"C．王维", u"D．杜甫", u""},
     u"D",
     u"被后人尊称为“诗圣”的唐代诗人是谁？"},
    {{u"A．泰山", u"B．黄山", u"C．华山", u"D．庐山", u""},
     u"A、C",
     u"下列哪些山属于我国的“五岳”？"},
    {{u"A．心脏", u"B．肝脏", u"C．皮肤", u"D．大脑", u""}, u"C", u"人体最大的器官是什么？"},
    {{u"", u"", u"", u"", u""}, u"100", u"在标准大气压下，纯水的沸点是______摄氏度。"},
    {{u"A．对", u"B．错", u"", u"", u""},
     u"A",
     u"判断：月球本身不会发光，我们看到的月光是它反射的太阳光。"},
    {{u"A．造纸术", u"B．指南针", u"C．火药", u"D．地动仪", u""},
     u"D",
     u"下列哪一项不属于我国古代的“四大发明”？"},
    {{u"A．《红楼梦》", u"B．《聊斋志异》", u"C．《水浒传》", u"D．《儒林外史》", u""},
     u"A、C",
     u"下列作品中，哪些属于我国古典“四大名著”？"},
    {{u"A．黄河", u"B．长江", u"C．珠江", u"D．黑龙江", u""}, u"B", u"我国最长的河流是哪一条？"},
    {{u"", u"", u"", u"", u""}, u"疑是地上霜", u"李白《静夜思》中，“床前明月光”的下一句是______。"},
    {{u"A．对", u"B．错", u"", u"", u""}, u"B", u"判断：声音可以在真空中传播。"},
    {{u"A．15条", u"B．17条", u"C．19条", u"D．21条", u""},
     u"C",
     u"标准围棋棋盘上，纵横各有多少条线？"},
    {{u"A．天津", u"B．杭州", u"C．南京", u"D．重庆", u""},
     u"A、D",
     u"下列城市中，哪些是我国的直辖市？"},
    {{u"A．氧气", u"B．氮气", u"C．二氧化碳", u"D．氢气", u""},
     u"C",
     u"植物进行光合作用时，主要吸收空气中的哪种气体？"},
    {{u"", u"", u"", u"", u""}, u"吴承恩", u"古典小说《西游记》的作者是______。"},
    {{u"A．对", u"B．错", u"", u"", u""}, u"A", u"判断：蝙蝠是哺乳动物。"},
    {{u"A．苏轼", u"B．李清照", u"C．辛弃疾", u"D．陆游", u""},
     u"A",
     u"“但愿人长久，千里共婵娟”出自哪位词人之手？"},
    {{u"A．煤炭", u"B．太阳能", u"C．石油", u"D．风能", u""},
     u"B、D",
     u"下列能源中，哪些属于可再生能源？"},
    {{u"A．鲨鱼", u"B．海豚", u"C．海龟", u"D．企鹅", u""},
     u"B",
     u"下列动物中，哪一种是哺乳动物？"},
    {{u"", u"", u"", u"", u""}, u"二十四", u"我国传统历法把一年分为______个节气。"},
    {{u"A．对", u"B．错", u"", u"", u""}, u"B", u"判断：1千克的铁比1千克的棉花重。"},
    {{u"A．地球", u"B．土星", u"C．木星", u"D．海王星", u"E．天王星"},
     u"C",
     u"太阳系中体积最大的行星是哪一颗？"},
    {{u"A．红", u"B．绿", u"C．黄", u"D．蓝", u""}, u"A、B、D", u"下列颜色中，哪些是光的三原色？"},
    {{u"A．约30万千米", u"B．约3万千米", u"C．约300万千米", u"D．约3000千米", u""},
     u"A",
     u"光在真空中每秒大约传播多远？"},
    {{u"", u"", u"", u"", u""}, u"O", u"在化学元素周期表中，氧元素的符号是______。"},
    {{u"A．对", u"B．错", u"", u"", u""}, u"A", u"判断：大熊猫主要以竹子为食。"},
    {{u"A．春分", u"B．夏至", u"C．秋分", u"D．冬至", u""},
     u"B",
     u"在我国，一年中白天最长的节气是哪一个？"},
    {{u"", u"", u"", u"", u""}, u"365", u"地球绕太阳公转一周，大约需要______天。"},
};

// JPEG has no transparency: rounded corners are laid on `matte` first, a navy close to
// the main background the tiles stand on, instead of turning black.
bool writeJpeg(const QImage &image, const QString &path, const QColor &matte = QColor(14, 30, 92))
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(matte);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    if (!writer.write(flat))
        return false;
    return writeFileAtomic(path, buffer.data());
}

// ---- file questions -----------------------------------------------------------------

// A picture question: a light card with the question on top and a drawing below.
QImage questionCard(const QString &question,
                    const std::function<void(QPainter &, const QRectF &)> &draw)
{
    QImage image(960, 720, QImage::Format_RGB32);
    image.fill(QColor(250, 247, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRect(0, 0, 960, 110), QColor(28, 63, 140));
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(52);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 225, 77));
    p.drawText(QRect(0, 0, 960, 110), Qt::AlignCenter, question);
    draw(p, QRectF(40, 140, 880, 550));
    return image;
}

QImage countingPicture()
{
    return questionCard(QStringLiteral("图中一共有几个圆？"), [](QPainter &p, const QRectF &r) {
        const QColor colours[] = {QColor(220, 50, 47),  QColor(38, 139, 210), QColor(133, 153, 0),
                                  QColor(211, 54, 130), QColor(181, 137, 0),  QColor(42, 161, 152)};
        const struct {
            double x, y, radius;
        } circles[] = {{0.12, 0.25, 60}, {0.35, 0.7, 85}, {0.55, 0.3, 50}, {0.78, 0.62, 95},
                       {0.9, 0.2, 45},   {0.2, 0.78, 40}, {0.62, 0.82, 35}};
        int i = 0;
        for (const auto &c : circles) {
            p.setPen(QPen(QColor(40, 40, 40), 4));
            p.setBrush(colours[i++ % 6]);
            p.drawEllipse(QPointF(r.left() + c.x * r.width(), r.top() + c.y * r.height()), c.radius,
                          c.radius);
        }
        // Squares that do not count.
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(QRectF(r.left() + 0.42 * r.width(), r.top() + 0.45 * r.height(), 70, 70));
        p.drawRect(QRectF(r.left() + 0.7 * r.width(), r.top() + 0.1 * r.height(), 60, 60));
    });
}

QImage shapePicture()
{
    return questionCard(QStringLiteral("这是几边形？"), [](QPainter &p, const QRectF &r) {
        QPainterPath path;
        const QPointF centre = r.center();
        for (int i = 0; i < 6; ++i) {
            const double a = M_PI / 3 * i - M_PI / 2;
            const QPointF pt(centre.x() + 240 * std::cos(a), centre.y() + 240 * std::sin(a));
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        path.closeSubpath();
        p.setPen(QPen(QColor(28, 63, 140), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(255, 210, 80));
        p.drawPath(path);
    });
}

QImage clockPicture()
{
    return questionCard(
        QStringLiteral("钟表上显示的是几点几分？"), [](QPainter &p, const QRectF &r) {
            const QPointF c = r.center();
            const double radius = 250;
            p.setPen(QPen(QColor(40, 40, 40), 12));
            p.setBrush(Qt::white);
            p.drawEllipse(c, radius, radius);
            QFont f(QStringLiteral("Noto Sans CJK SC"));
            f.setPixelSize(40);
            f.setBold(true);
            p.setFont(f);
            for (int h = 1; h <= 12; ++h) {
                const double a = M_PI / 6 * h - M_PI / 2;
                const QPointF at(c.x() + 0.8 * radius * std::cos(a),
                                 c.y() + 0.8 * radius * std::sin(a));
                p.drawText(QRectF(at.x() - 40, at.y() - 30, 80, 60), Qt::AlignCenter,
                           QString::number(h));
            }
            auto hand = [&](double turns, double length, double width, const QColor &colour) {
                const double a = 2 * M_PI * turns - M_PI / 2;
                p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(c, QPointF(c.x() + length * std::cos(a), c.y() + length * std::sin(a)));
            };
            hand((10 + 10 / 60.0) / 12.0, 0.5 * radius, 16, QColor(30, 30, 30)); // 10:10
            hand(10 / 60.0, 0.78 * radius, 10, QColor(30, 30, 30));
            p.setBrush(QColor(220, 50, 47));
            p.setPen(Qt::NoPen);
            p.drawEllipse(c, 14, 14);
        });
}

// The first phrases of a well-known children's song, as a gentle plucked melody.
QByteArray songWave()
{
    // MIDI notes and lengths in beats.
    const struct {
        int note;
        double beats;
    } tune[] = {{60, 1}, {62, 1}, {64, 1}, {60, 1}, {60, 1}, {62, 1}, {64, 1},
                {60, 1}, {64, 1}, {65, 1}, {67, 2}, {64, 1}, {65, 1}, {67, 2}};
    const double beat = 0.42;
    double total = 0;
    for (const auto &n : tune)
        total += n.beats * beat;
    std::vector<float> samples(std::size_t((total + 1.0) * kSynthRate), 0.0f);
    double t0 = 0;
    for (const auto &n : tune) {
        const double f = 440.0 * std::pow(2.0, (n.note - 69) / 12.0);
        const double dur = n.beats * beat + 0.5;
        const auto start = std::size_t(t0 * kSynthRate);
        for (std::size_t i = 0; i < std::size_t(dur * kSynthRate) && start + i < samples.size();
             ++i) {
            const double t = double(i) / kSynthRate;
            const double env = std::min(1.0, t / 0.01) * std::exp(-t / 0.45);
            const double v = std::sin(2 * M_PI * f * t) + 0.4 * std::sin(4 * M_PI * f * t) +
                             0.15 * std::sin(6 * M_PI * f * t);
            samples[start + i] += float(0.3 * env * v);
        }
        t0 += n.beats * beat;
    }
    return encodeWave(samples);
}

} // namespace

// A short silent video in an AVI file with JPEG frames (Motion JPEG), which the usual
// players read: a ball bouncing a given number of times.
QByteArray bouncingBallAvi(int bounces)
{
    const int w = 480, h = 360, fps = 15;
    const int framesPerBounce = 14;
    const int frames = bounces * framesPerBounce + 10;
    auto u32 = [](QByteArray &b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [](QByteArray &b, quint16 v) {
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    };
    auto chunk = [&](const char *id, const QByteArray &body) {
        QByteArray c(id, 4);
        u32(c, quint32(body.size()));
        c += body;
        if (body.size() % 2)
            c.append('\0');
        return c;
    };
    auto list = [&](const char *type, const QByteArray &body) {
        return chunk("LIST", QByteArray(type, 4) + body);
    };

    std::vector<QByteArray> jpegs;
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(30);
    f.setBold(true);
    for (int i = 0; i < frames; ++i) {
        QImage frame(w, h, QImage::Format_RGB32);
        frame.fill(QColor(250, 247, 236));
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(0, 0, w, 56), QColor(28, 63, 140));
        p.setFont(f);
        p.setPen(QColor(255, 225, 77));
        p.drawText(QRect(0, 0, w, 56), Qt::AlignCenter, QStringLiteral("小球弹起了几次？"));
        p.fillRect(QRect(0, h - 40, w, 40), QColor(133, 153, 0));
        // Height: a parabola per bounce, resting on the ground after the last one.
        double y = 0;
        if (i < bounces * framesPerBounce) {
            const double t = double(i % framesPerBounce) / framesPerBounce;
            y = 4 * t * (1 - t);
        }
        const double ground = h - 40 - 34, top = 80 + 34;
        const QPointF centre(60 + double(i) / frames * (w - 120), ground - y * (ground - top));
        p.setPen(QPen(QColor(40, 40, 40), 3));
        p.setBrush(QColor(220, 50, 47));
        p.drawEllipse(centre, 34, 34);
        p.end();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        writer.write(frame);
        jpegs.push_back(buffer.data());
    }

    quint32 largest = 0;
    QByteArray movi, index;
    quint32 offset = 4; // from the 'movi' type
    for (const QByteArray &j : jpegs) {
        movi += chunk("00dc", j);
        index += QByteArray("00dc", 4);
        u32(index, 0x10); // key frame
        u32(index, offset);
        u32(index, quint32(j.size()));
        offset += 8 + quint32(j.size() + (j.size() % 2));
        largest = qMax(largest, quint32(j.size()));
    }

    QByteArray avih;
    u32(avih, 1000000 / fps);
    u32(avih, largest * fps);
    u32(avih, 0);
    u32(avih, 0x10); // has an index
    u32(avih, quint32(frames));
    u32(avih, 0);
    u32(avih, 1); // streams
    u32(avih, largest);
    u32(avih, w);
    u32(avih, h);
    for (int i = 0; i < 4; ++i)
        u32(avih, 0);

    QByteArray strh("vidsMJPG", 8);
    u32(strh, 0);
    u16(strh, 0);
    u16(strh, 0);
    u32(strh, 0);
    u32(strh, 1);   // scale
    u32(strh, fps); // rate
    u32(strh, 0);
    u32(strh, quint32(frames));
    u32(strh, largest);
    u32(strh, 0xffffffff);
    u32(strh, 0);
    u16(strh, 0);
    u16(strh, 0);
    u16(strh, quint16(w));
    u16(strh, quint16(h));

    QByteArray strf;
    u32(strf, 40);
    u32(strf, w);
    u32(strf, h);
    u16(strf, 1);
    u16(strf, 24);
    strf += QByteArray("MJPG", 4);
    u32(strf, quint32(w * h * 3));
    for (int i = 0; i < 4; ++i)
        u32(strf, 0);

    const QByteArray hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    const QByteArray body =
        QByteArray("AVI ", 4) + hdrl + list("movi", movi) + chunk("idx1", index);
    return chunk("RIFF", body);
}

namespace
{

const char *const kRulesText =
    "知识竞赛规则\r\n"
    "\r\n"
    "一、必答题：每队依次选题作答，答对加10分，答错不扣分。\r\n"
    "二、抢答题：主持人宣布“开始抢答”后按键，提前按键视为犯规，扣5分。\r\n"
    "三、看图答题与听音答题：每题限时30秒，答对加20分。\r\n"
    "四、风险题：选10分、20分或30分，答对加分，答错扣同样的分数。\r\n";

const char *const kTriviaHtml =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<title>趣味知识问答</title>\n"
    "<style>body{font-family:sans-serif;background:#1c3f8c;color:#fff;text-align:center}"
    "h1{color:#ffe14d;font-size:64px}p{font-size:40px}</style>\n</head>\n<body>\n"
    "<h1>趣味知识问答</h1>\n"
    "<p>一年中哪个月份的天数最少？</p>\n"
    "<p>（请各队写下答案，举牌作答）</p>\n</body>\n</html>\n";

} // namespace

QString demoBankFileName()
{
    return QStringLiteral("常识竞赛.txt");
}

QString demoBankText()
{
    QStringList rows;
    for (const DemoQuestion &q : kQuestions) {
        QStringList fields;
        for (const char16_t *o : q.options)
            fields.append(QString::fromUtf16(o));
        fields.append(QString::fromUtf16(q.answer));
        fields.append(QString::fromUtf16(q.question));
        rows.append(fields.join(QLatin1Char('\t')));
    }
    return rows.join(QStringLiteral("\r\n"));
}

QStringList makeDemoInstall(const QString &root)
{
    QStringList problems;
    QDir dir(root);
    for (const QString &sub :
         {QStringLiteral("data"), QStringLiteral("image"), QStringLiteral("sound"),
          QStringLiteral("文字题"), QStringLiteral("图片题"), QStringLiteral("音视频题"),
          QStringLiteral("自定义题")}) {
        if (!dir.mkpath(sub))
            problems.append(QStringLiteral("cannot create folder ") + dir.filePath(sub));
    }
    if (!problems.isEmpty())
        return problems;

    // Larger than their natural size: these files replace the built-in pictures, and are
    // stretched over tiles and the whole screen.
    const struct {
        Artwork art;
        QSize size;
        const char16_t *name;
    } pictures[] = {
        {Artwork::UnansweredTile, {400, 300}, u"image/未答题图.jpg"},
        {Artwork::AnsweredTile, {400, 300}, u"image/已答题图.jpg"},
        {Artwork::MainBackground, {1920, 1080}, u"image/主背景图.jpg"},
    };
    for (const auto &p : pictures) {
        const QString path = dir.filePath(QString::fromUtf16(p.name));
        if (!writeJpeg(renderArtwork(p.art, p.size), path))
            problems.append(QStringLiteral("cannot write ") + path);
    }

    for (const QString &file : synthCueFiles()) {
        const QString path = dir.filePath(QStringLiteral("sound/") + file);
        if (!writeFileAtomic(path, synthesiseCue(file)))
            problems.append(QStringLiteral("cannot write ") + path);
    }

    const QString bank = dir.filePath(QStringLiteral("文字题/") + demoBankFileName());
    if (!writeTextFile(bank, demoBankText()))
        problems.append(QStringLiteral("cannot write ") + bank);

    // File questions: bitmaps with their answers, a melody to name, two documents.
    auto write = [&](const QString &rel, const QByteArray &bytes) {
        const QString path = dir.filePath(rel);
        if (bytes.isEmpty() || !writeFileAtomic(path, bytes))
            problems.append(QStringLiteral("cannot write ") + path);
    };
    auto bmp = [](const QImage &image) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
        return buffer.data();
    };
    const struct {
        const char16_t *name;
        QImage (*draw)();
        const char16_t *answer;
    } pictureQuestions[] = {
        {u"数一数", countingPicture, u"一共有7个圆（方块不算）。"},
        {u"认图形", shapePicture, u"六边形"},
        {u"看钟表", clockPicture, u"10点10分"},
    };
    for (const auto &q : pictureQuestions) {
        const QString base =
            QStringLiteral("图片题/") + QString::fromUtf16(q.name) + QStringLiteral(".bmp");
        write(base, bmp(q.draw()));
        write(base + QStringLiteral(".txt"), encodeLegacyText(QString::fromUtf16(q.answer)));
    }
    write(QStringLiteral("音视频题/猜歌名.wav"), songWave());
    write(QStringLiteral("音视频题/猜歌名.wav.txt"), encodeLegacyText(QStringLiteral("两只老虎")));
    write(QStringLiteral("音视频题/弹跳的小球.avi"), bouncingBallAvi(3));
    write(QStringLiteral("音视频题/弹跳的小球.avi.txt"), encodeLegacyText(QStringLiteral("3次")));
    write(QStringLiteral("自定义题/比赛规则.txt"), encodeLegacyText(QString::fromUtf8(kRulesText)));
    write(QStringLiteral("自定义题/趣味知识.html"), QByteArray(kTriviaHtml));
    return problems;
}
