#include "sound/demoinstall.h"

#include "common/artwork.h"
#include "common/textfile.h"
#include "sound/synth.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>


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

bool writeJpeg(const QImage &image, const QString &path)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return false;
    return writeFileAtomic(path, buffer.data());
}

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
    return problems;
}
