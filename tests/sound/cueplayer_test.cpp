#include "common/installdir.h"
#include "common/seams.h"
#include "common/textfile.h"
#include "sound/cueplayer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace
{

const QString kOn = QStringLiteral("静音");
const QString kMuted = QStringLiteral("静音√");

// Keeps the whole path, so tests see which folder a cue is played from.
class PathRecorder : public WavePlayer
{
public:
    struct Call {
        QString path;
        bool looped;
    };
    void play(const QString &path, bool looped) override { calls.push_back({path, looped}); }
    void stop() override { calls.push_back({QStringLiteral("<stop>"), false}); }
    QStringList names() const
    {
        QStringList out;
        for (const Call &c : calls)
            out.append(QFileInfo(c.path).fileName());
        return out;
    }
    std::vector<Call> calls;
};

class CuePlayerTest : public ::testing::Test
{
protected:
    CuePlayerTest() : dir(tmp.path()), cues(dir, wave), mute(kOn)
    {
        QDir(tmp.path()).mkpath(QStringLiteral("data"));
        QDir(tmp.path()).mkpath(QStringLiteral("sound"));
        bindMuteAction(cues, &mute);
    }
    QByteArray muteFile() const
    {
        QFile f(tmp.filePath(QStringLiteral("data/daozhis.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void saveMuteFile(const QByteArray &bytes) const
    {
        QFile f(tmp.filePath(QStringLiteral("data/daozhis.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir tmp;
    InstallDir dir;
    PathRecorder wave;
    CuePlayer cues;
    QAction mute;
};

TEST_F(CuePlayerTest, ToggleFlipsCaptionStopsWhenMutingAndSavesCaption)
{
    struct Case {
        QString before, after;
        bool stopPlayed;
    };
    const Case cases[] = {
        {kOn, kMuted, true},
        {kMuted, kOn, false},
        // Anything but the exact "on" caption turns the sound on with one click.
        {QStringLiteral("静音 "), kOn, false},
        {QString(), kOn, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        mute.setText(c.before);
        wave.calls.clear();
        cues.toggleMute();
        EXPECT_EQ(mute.text(), c.after);
        EXPECT_EQ(cues.soundOn(), c.after == kOn);
        EXPECT_EQ(wave.names(),
                  c.stopPlayed ? QStringList{QStringLiteral("空白音效.wav")} : QStringList{});
        // Saved as the bare caption in the legacy code page: no line end, no mark.
        EXPECT_EQ(muteFile(), encodeLegacyText(c.after));
    }
}

TEST_F(CuePlayerTest, SavedCaptionIsRestoredAtNextStart)
{
    cues.toggleMute(); // muted, saved
    InstallDir again(tmp.path());
    PathRecorder wave2;
    CuePlayer next(again, wave2);
    QAction menu(kOn);
    bindMuteAction(next, &menu);
    next.restoreMuteCaption();
    EXPECT_EQ(menu.text(), kMuted);
    next.playCue(QStringLiteral("打开.wav"));
    EXPECT_TRUE(wave2.calls.empty());
}

TEST_F(CuePlayerTest, DamagedSavedCaptionSilencesUntilOneToggle)
{
    saveMuteFile(encodeLegacyText(QStringLiteral("静音X")));
    cues.restoreMuteCaption();
    EXPECT_EQ(mute.text(), QStringLiteral("静音X"));
    cues.playCue(QStringLiteral("开题.wav"));
    EXPECT_TRUE(wave.calls.empty());

    cues.toggleMute();
    EXPECT_EQ(mute.text(), kOn);
    cues.playCue(QStringLiteral("开题.wav"));
    EXPECT_EQ(wave.names(), QStringList{QStringLiteral("开题.wav")});
}

TEST_F(CuePlayerTest, RestoreEdgeCases)
{
    // No file: the design caption stays.
    cues.restoreMuteCaption();
    EXPECT_EQ(mute.text(), kOn);

    // A hand-edited file with a line end still reads as the caption.
    saveMuteFile(encodeLegacyText(kMuted + QStringLiteral("\r\n")));
    cues.restoreMuteCaption();
    EXPECT_EQ(mute.text(), kMuted);

    // Restored before the menu exists: the menu item takes the caption when attached.
    InstallDir again(tmp.path());
    CuePlayer early(again, wave);
    early.restoreMuteCaption();
    QAction later(kOn);
    bindMuteAction(early, &later);
    EXPECT_EQ(later.text(), kMuted);
    EXPECT_FALSE(early.soundOn());
}

TEST_F(CuePlayerTest, MissingDataFolderStillTogglesOnScreen)
{
    QDir(tmp.filePath(QStringLiteral("data"))).removeRecursively();
    cues.toggleMute();
    EXPECT_EQ(mute.text(), kMuted);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("data"))));
}

TEST_F(CuePlayerTest, MutedCuesAreSilentButStopsStillPlay)
{
    cues.playCue(QStringLiteral("对抗鼓.wav"), true);
    cues.toggleMute();
    cues.playCue(QStringLiteral("开题.wav"));
    cues.playCue(QStringLiteral("倒计时.wav"), true);
    cues.stopSound();
    ASSERT_EQ(wave.calls.size(), 3u);
    EXPECT_EQ(wave.names(),
              (QStringList{QStringLiteral("对抗鼓.wav"), QStringLiteral("空白音效.wav"),
                           QStringLiteral("空白音效.wav")}));
    EXPECT_TRUE(wave.calls[0].looped);
    EXPECT_FALSE(wave.calls[1].looped);
    EXPECT_FALSE(wave.calls[2].looped);
}

TEST_F(CuePlayerTest, CuesComeFromTheSoundFolderWhateverItsCase)
{
    QDir root(tmp.path());
    root.rmdir(QStringLiteral("sound"));
    root.mkpath(QStringLiteral("Sound"));
    QFile f(tmp.filePath(QStringLiteral("Sound/Dong.WAV")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    cues.playCue(QStringLiteral("dong.wav"));
    cues.playCue(QStringLiteral("打开.wav"));
    ASSERT_EQ(wave.calls.size(), 2u);
    EXPECT_EQ(wave.calls[0].path, tmp.filePath(QStringLiteral("Sound/Dong.WAV")));
    EXPECT_EQ(QFileInfo(wave.calls[1].path).absolutePath(), tmp.filePath(QStringLiteral("Sound")));
}

TEST_F(CuePlayerTest, SoundEffectMenuMatchesTheTableAndLaterCueReplacesLoop)
{
    struct Item {
        const char *name; // nullptr: separator
        QString caption, file;
        bool looped;
        QString shortcut;
    };
    const QString none;
    const Item table[] = {
        {"sanlinag", "闪亮登场", "闪亮登场.wav", false, none},
        {"caoren", "隆重登场", "隆重登场.wav", false, none},
        {nullptr, {}, {}, false, {}},
        {"huandhu", "欢呼", "欢呼.wav", false, none},
        {"zhong", "众人鼓掌", "众人鼓掌.wav", false, "Ctrl+G"},
        {"guzhang", "鼓掌(10人左右)", "鼓掌(10人左右).wav", false, none},
        {"qjshe", "轻松喝彩", "轻松喝彩.wav", false, none},
        {"qihong", "起哄", "起哄.wav", false, none},
        {"dacaog", "倒彩加鼓掌", "倒彩加鼓掌.wav", false, none},
        {nullptr, {}, {}, false, {}},
        {"gund", "鼓", "鼓.wav", false, "Ctrl+D"},
        {"zhuxu", "作嘘", "作嘘.wav", false, none},
        {"jingya", "惊讶", "惊讶.wav", false, none},
        {"yiwei", "意外", "意外.wav", false, none},
        {"gioxoa", "怪笑", "怪笑.wav", false, none},
        {nullptr, {}, {}, false, {}},
        {"duikang", "对抗鼓（循环）", "对抗鼓.wav", true, none},
        {"lalao", "啦啦啦（循环）", "啦啦啦.wav", true, none},
        {nullptr, {}, {}, false, {}},
        {"dingyi1", "自定义1（循环）", "自定义1.wav", true, "Ctrl+A"},
        {"dzhoi2", "自定义2（单播一次）", "自定义2.wav", false, "Ctrl+B"},
    };

    QMenu menu;
    buildSoundEffectMenu(&menu, cues);
    EXPECT_EQ(menu.objectName(), QStringLiteral("sonde3"));
    EXPECT_EQ(menu.title(), QStringLiteral("即时音效"));
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), int(std::size(table)));
    for (int i = 0; i < actions.size(); ++i) {
        const Item &want = table[i];
        QAction *a = actions[i];
        SCOPED_TRACE(i);
        if (!want.name) {
            EXPECT_TRUE(a->isSeparator());
            continue;
        }
        EXPECT_EQ(a->objectName(), QString::fromLatin1(want.name));
        EXPECT_EQ(a->text(), want.caption);
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), want.shortcut);
        wave.calls.clear();
        a->trigger();
        ASSERT_EQ(wave.calls.size(), 1u);
        EXPECT_EQ(wave.calls[0].path, dir.path(QStringLiteral("sound/") + want.file));
        EXPECT_EQ(wave.calls[0].looped, want.looped);
    }

    // The drum loop, then a once-cue: the player is asked for the once-cue, not looped.
    wave.calls.clear();
    menu.findChild<QAction *>(QStringLiteral("duikang"))->trigger();
    menu.findChild<QAction *>(QStringLiteral("jingya"))->trigger();
    ASSERT_EQ(wave.calls.size(), 2u);
    EXPECT_TRUE(wave.calls[0].looped);
    EXPECT_EQ(QFileInfo(wave.calls[1].path).fileName(), QStringLiteral("惊讶.wav"));
    EXPECT_FALSE(wave.calls[1].looped);

    // Muted, the menu plays nothing.
    cues.toggleMute();
    wave.calls.clear();
    menu.findChild<QAction *>(QStringLiteral("zhong"))->trigger();
    EXPECT_TRUE(wave.calls.empty());
}

} // namespace
