#include "sound/cueplayer.h"

#include "common/installdir.h"
#include "common/seams.h"
#include "common/textfile.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace
{

const QString kSoundOn = QStringLiteral("静音");
const QString kMuted = QStringLiteral("静音√");
const QString kStopCue = QStringLiteral("空白音效.wav");
const QString kMuteFile = QStringLiteral("data/daozhis.txt");

struct SoundEffect {
    const char *name; // nullptr: a separator line
    const char16_t *caption;
    const char16_t *file;
    bool looped;
    char ctrlKey; // Ctrl + this letter, or 0
};

// The sound-effect submenu, in menu order.
const SoundEffect kEffects[] = {
    {"sanlinag", u"闪亮登场", u"闪亮登场.wav", false, 0},
    {"caoren", u"隆重登场", u"隆重登场.wav", false, 0},
    {nullptr, nullptr, nullptr, false, 0},
    {"huandhu", u"欢呼", u"欢呼.wav", false, 0},
    {"zhong", u"众人鼓掌", u"众人鼓掌.wav", false, 'G'},
    {"guzhang", u"鼓掌(10人左右)", u"鼓掌(10人左右).wav", false, 0},
    {"qjshe", u"轻松喝彩", u"轻松喝彩.wav", false, 0},
    {"qihong", u"起哄", u"起哄.wav", false, 0},
    {"dacaog", u"倒彩加鼓掌", u"倒彩加鼓掌.wav", false, 0},
    {nullptr, nullptr, nullptr, false, 0},
    {"gund", u"鼓", u"鼓.wav", false, 'D'},
    {"zhuxu", u"作嘘", u"作嘘.wav", false, 0},
    {"jingya", u"惊讶", u"惊讶.wav", false, 0},
    {"yiwei", u"意外", u"意外.wav", false, 0},
    {"gioxoa", u"怪笑", u"怪笑.wav", false, 0},
    {nullptr, nullptr, nullptr, false, 0},
    {"duikang", u"对抗鼓（循环）", u"对抗鼓.wav", true, 0},
    {"lalao", u"啦啦啦（循环）", u"啦啦啦.wav", true, 0},
    {nullptr, nullptr, nullptr, false, 0},
    {"dingyi1", u"自定义1（循环）", u"自定义1.wav", true, 'A'},
    {"dzhoi2", u"自定义2（单播一次）", u"自定义2.wav", false, 'B'},
};

} // namespace

CuePlayer::CuePlayer(InstallDir &dir, WavePlayer &wave) : m_dir(dir), m_wave(wave) {}

void CuePlayer::setMuteAction(QAction *action)
{
    m_mute = action;
    // A caption restored before the menu existed must not be lost.
    if (m_mute && m_caption != kSoundOn)
        m_mute->setText(m_caption);
}

QString CuePlayer::muteCaption() const
{
    return m_mute ? m_mute->text() : m_caption;
}

void CuePlayer::setMuteCaption(const QString &caption)
{
    m_caption = caption;
    if (m_mute)
        m_mute->setText(caption);
}

bool CuePlayer::soundOn() const
{
    // Only the exact "on" caption lets cues through: a damaged saved caption keeps quiet.
    return muteCaption() == kSoundOn;
}

void CuePlayer::playCue(const QString &file, bool looped)
{
    if (!soundOn())
        return;
    m_wave.play(m_dir.path(QStringLiteral("sound/") + file), looped);
}

void CuePlayer::stopSound()
{
    // Starting the silent cue ends whatever sounds, looped cues included.
    m_wave.play(m_dir.path(QStringLiteral("sound/") + kStopCue), false);
}

void CuePlayer::toggleMute()
{
    setMuteCaption(muteCaption() != kSoundOn ? kSoundOn : kMuted);
    if (muteCaption() == kMuted)
        stopSound();
    writeTextFile(m_dir.path(kMuteFile), muteCaption());
}

void CuePlayer::restoreMuteCaption()
{
    const QString path = m_dir.path(kMuteFile);
    const std::optional<QString> saved = readSettingsFile(path);
    if (!saved)
        return;
    // The program writes the bare caption; a hand-edited file may carry a line end.
    setMuteCaption(saved->trimmed());
}

void buildSoundEffectMenu(QMenu *menu, CuePlayer &cues)
{
    if (menu->objectName().isEmpty())
        menu->setObjectName(QStringLiteral("sonde3"));
    if (menu->title().isEmpty())
        menu->setTitle(QStringLiteral("即时音效"));
    for (const SoundEffect &e : kEffects) {
        if (!e.name) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(QString::fromUtf16(e.caption));
        item->setObjectName(QString::fromLatin1(e.name));
        if (e.ctrlKey)
            item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(e.ctrlKey)));
        const QString file = QString::fromUtf16(e.file);
        const bool looped = e.looped;
        QObject::connect(item, &QAction::triggered, item,
                         [&cues, file, looped] { cues.playCue(file, looped); });
    }
}
