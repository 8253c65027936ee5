#include "common/pictures.h"
#include "common/textfile.h"
#include "sound/demoinstall.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace
{

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 u32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// One demo folder for the whole suite: building it synthesises every cue.
class DemoInstallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        tmp = new QTemporaryDir;
        root = tmp->filePath(QStringLiteral("演示"));
        problems = new QStringList(makeDemoInstall(root));
    }
    static void TearDownTestSuite()
    {
        delete problems;
        delete tmp;
    }
    static QString file(const QString &rel) { return root + QLatin1Char('/') + rel; }

    static inline QTemporaryDir *tmp = nullptr;
    static inline QString root;
    static inline QStringList *problems = nullptr;
};

TEST_F(DemoInstallTest, HasEveryFolderAndPicture)
{
    ASSERT_TRUE(problems->isEmpty()) << problems->join('\n').toStdString();
    for (const char *sub : {"data", "image", "sound", "文字题", "图片题", "音视频题", "自定义题"})
        EXPECT_TRUE(QFileInfo(file(QString::fromUtf8(sub))).isDir()) << sub;
    EXPECT_TRUE(QDir(file(QStringLiteral("data"))).isEmpty());

    for (const char *name : {"未答题图.jpg", "已答题图.jpg", "主背景图.jpg"}) {
        SCOPED_TRACE(name);
        const QString path = file(QStringLiteral("image/") + QString::fromUtf8(name));
        EXPECT_TRUE(readAll(path).startsWith("\xFF\xD8\xFF")); // real JPEG data
        const QImage image = loadPictureByContent(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 200);
    }
}

TEST_F(DemoInstallTest, EveryCueIsADistinctShortWave)
{
    // The cues the screens play, then the sound-effect menu's files.
    const QStringList cues = {
        "打开.wav",     "惊讶.wav",     "开题.wav",       "随机选题.wav", "空白音效.wav",
        "dong.wav",     "正确答案.wav", "时间到.wav",     "倒计时.wav",   "start.wav",
        "3.wav",        "2.wav",        "1.wav",          "抢答成功.wav", "抢答犯规.wav",
        "闪亮登场.wav", "隆重登场.wav", "欢呼.wav",       "众人鼓掌.wav", "鼓掌(10人左右).wav",
        "轻松喝彩.wav", "起哄.wav",     "倒彩加鼓掌.wav", "鼓.wav",       "作嘘.wav",
        "意外.wav",     "怪笑.wav",     "对抗鼓.wav",     "啦啦啦.wav",   "自定义1.wav",
        "自定义2.wav"};
    QSet<QByteArray> audio;
    for (const QString &name : cues) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray w = readAll(file(QStringLiteral("sound/") + name));
        ASSERT_GE(w.size(), 44);
        EXPECT_EQ(w.left(4), "RIFF");
        EXPECT_EQ(u32(w, 4), quint32(w.size() - 8));
        EXPECT_EQ(w.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(u16(w, 20), 1); // PCM
        EXPECT_EQ(u16(w, 22), 1); // mono
        EXPECT_EQ(u32(w, 24), 22050u);
        EXPECT_EQ(u16(w, 34), 16);
        EXPECT_EQ(w.mid(36, 4), "data");
        const quint32 bytes = u32(w, 40);
        EXPECT_EQ(bytes, quint32(w.size() - 44));
        EXPECT_LE(bytes, 3u * 22050u * 2u);
        const QByteArray samples = w.mid(44);
        const bool silent = samples.count('\0') == samples.size();
        // Only the stop cue is silence.
        EXPECT_EQ(silent, name == QStringLiteral("空白音效.wav"));
        audio.insert(QCryptographicHash::hash(samples, QCryptographicHash::Sha1));
    }
    EXPECT_EQ(audio.size(), cues.size());
}

TEST_F(DemoInstallTest, BankIsLegacyTextWithSevenColumnsOfAllFourKinds)
{
    const QByteArray bytes = readAll(file(QStringLiteral("文字题/") + demoBankFileName()));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.endsWith("\r\n"));
    const QString text = decodeLegacyText(bytes);
    EXPECT_EQ(encodeLegacyText(text), bytes); // GB18030, not UTF-8
    EXPECT_NE(QString::fromUtf8(bytes), text);

    const QStringList rows = text.split(QStringLiteral("\r\n"));
    EXPECT_GE(rows.size(), 25);
    int single = 0, fill = 0, trueFalse = 0, multiple = 0;
    for (const QString &row : rows) {
        SCOPED_TRACE(row.toStdString());
        EXPECT_FALSE(row.contains(QLatin1Char('\n')) || row.contains(QLatin1Char('\r')));
        const QStringList f = row.split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 7);
        EXPECT_FALSE(f[6].trimmed().isEmpty());
        EXPECT_FALSE(f[5].trimmed().isEmpty());
        int options = 0;
        for (int i = 0; i < 5; ++i) {
            if (f[i].isEmpty())
                continue;
            ++options;
            // Options carry their letter, so the page shows "A．…".
            EXPECT_TRUE(f[i].startsWith(QChar(u'A' + i))) << i;
        }
        if (options == 0) {
            ++fill;
            EXPECT_TRUE(f[6].contains(QStringLiteral("__")));
            continue;
        }
        // Every letter of the answer names an option that is there.
        const QStringList letters = f[5].split(QStringLiteral("、"));
        for (const QString &l : letters) {
            ASSERT_EQ(l.size(), 1);
            const int idx = l[0].unicode() - u'A';
            ASSERT_TRUE(idx >= 0 && idx < 5);
            EXPECT_FALSE(f[idx].isEmpty());
        }
        if (letters.size() > 1)
            ++multiple;
        else if (options == 2)
            ++trueFalse;
        else
            ++single;
    }
    EXPECT_GT(single, 0);
    EXPECT_GT(fill, 0);
    EXPECT_GT(trueFalse, 0);
    EXPECT_GT(multiple, 0);
}

TEST_F(DemoInstallTest, RebuildingKeepsSavedSettings)
{
    const QString saved = file(QStringLiteral("data/chang.txt"));
    ASSERT_TRUE(writeTextFile(saved, QStringLiteral("6")));
    EXPECT_TRUE(makeDemoInstall(root).isEmpty());
    EXPECT_EQ(readAll(saved), "6");
    QFile::remove(saved);
}

} // namespace
