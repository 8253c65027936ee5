#include "sound/cueplayer.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

namespace
{

struct SoundEffect {
    const char *name; // nullptr: a separator line
    const char *caption; // shown translated
    const char16_t *file;
    bool looped;
    char ctrlKey; // Ctrl + this letter, or 0
};

// The sound-effect submenu, in menu order.
const SoundEffect kEffects[] = {
    {"sanlinag", QT_TRANSLATE_NOOP("SoundEffects", "闪亮登场"), u"闪亮登场.wav", false, 0},
    {"caoren", QT_TRANSLATE_NOOP("SoundEffects", "隆重登场"), u"隆重登场.wav", false, 0},
    {nullptr, nullptr, nullptr, false, 0},
    {"huandhu", QT_TRANSLATE_NOOP("SoundEffects", "欢呼"), u"欢呼.wav", false, 0},
    {"zhong", QT_TRANSLATE_NOOP("SoundEffects", "众人鼓掌"), u"众人鼓掌.wav", false, 'G'},
    {"guzhang", QT_TRANSLATE_NOOP("SoundEffects", "鼓掌(10人左右)"), u"鼓掌(10人左右).wav", false,
     0},
    {"qjshe", QT_TRANSLATE_NOOP("SoundEffects", "轻松喝彩"), u"轻松喝彩.wav", false, 0},
    {"qihong", QT_TRANSLATE_NOOP("SoundEffects", "起哄"), u"起哄.wav", false, 0},
    {"dacaog", QT_TRANSLATE_NOOP("SoundEffects", "倒彩加鼓掌"), u"倒彩加鼓掌.wav", false, 0},
    {nullptr, nullptr, nullptr, false, 0},
    {"gund", QT_TRANSLATE_NOOP("SoundEffects", "鼓"), u"鼓.wav", false, 'D'},
    {"zhuxu", QT_TRANSLATE_NOOP("SoundEffects", "作嘘"), u"作嘘.wav", false, 0},
    {"jingya", QT_TRANSLATE_NOOP("SoundEffects", "惊讶"), u"惊讶.wav", false, 0},
    {"yiwei", QT_TRANSLATE_NOOP("SoundEffects", "意外"), u"意外.wav", false, 0},
    {"gioxoa", QT_TRANSLATE_NOOP("SoundEffects", "怪笑"), u"怪笑.wav", false, 0},
    {nullptr, nullptr, nullptr, false, 0},
    {"duikang", QT_TRANSLATE_NOOP("SoundEffects", "对抗鼓（循环）"), u"对抗鼓.wav", true, 0},
    {"lalao", QT_TRANSLATE_NOOP("SoundEffects", "啦啦啦（循环）"), u"啦啦啦.wav", true, 0},
    {nullptr, nullptr, nullptr, false, 0},
    {"dingyi1", QT_TRANSLATE_NOOP("SoundEffects", "自定义1（循环）"), u"自定义1.wav", true, 'A'},
    {"dzhoi2", QT_TRANSLATE_NOOP("SoundEffects", "自定义2（单播一次）"), u"自定义2.wav", false,
     'B'},
};

} // namespace

void bindMuteAction(CuePlayer &cues, QAction *action)
{
    if (cues.muteCaption() == QStringLiteral("静音"))
        cues.setMuteCaption(CuePlayer::muteCaptionShown(action->text()));
    action->setText(CuePlayer::shownMuteCaption(cues.muteCaption()));
    QObject::connect(&cues, &CuePlayer::muteCaptionChanged, action, [action](const QString &c) {
        const QString shown = CuePlayer::shownMuteCaption(c);
        if (action->text() != shown)
            action->setText(shown);
    });
    QObject::connect(action, &QAction::changed, &cues, [&cues, action] {
        cues.setMuteCaption(CuePlayer::muteCaptionShown(action->text()));
    });
}

void buildSoundEffectMenu(QMenu *menu, CuePlayer &cues)
{
    if (menu->objectName().isEmpty())
        menu->setObjectName(QStringLiteral("sonde3"));
    if (menu->title().isEmpty())
        menu->setTitle(QCoreApplication::translate("SoundEffects", "即时音效"));
    for (const SoundEffect &e : kEffects) {
        if (!e.name) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(QCoreApplication::translate("SoundEffects", e.caption));
        item->setObjectName(QString::fromLatin1(e.name));
        if (e.ctrlKey)
            item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(e.ctrlKey)));
        const QString file = QString::fromUtf16(e.file);
        const bool looped = e.looped;
        QObject::connect(item, &QAction::triggered, item,
                         [&cues, file, looped] { cues.playCue(file, looped); });
    }
}
