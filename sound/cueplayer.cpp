#include "sound/cueplayer.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace
{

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

void bindMuteAction(CuePlayer &cues, QAction *action)
{
    if (cues.muteCaption() != QStringLiteral("静音"))
        action->setText(cues.muteCaption());
    else
        cues.setMuteCaption(action->text());
    QObject::connect(&cues, &CuePlayer::muteCaptionChanged, action, [action](const QString &c) {
        if (action->text() != c)
            action->setText(c);
    });
    QObject::connect(action, &QAction::changed, &cues,
                     [&cues, action] { cues.setMuteCaption(action->text()); });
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
