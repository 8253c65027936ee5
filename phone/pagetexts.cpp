#include "phone/pagetexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{

struct Text {
    const char *key;
    const char *text;
};

const Text kTexts[] = {
    {"code", QT_TRANSLATE_NOOP("PhonePage", "加入码")},
    {"name", QT_TRANSLATE_NOOP("PhonePage", "名字（可不填）")},
    {"join", QT_TRANSLATE_NOOP("PhonePage", "加入")},
    {"buzz", QT_TRANSLATE_NOOP("PhonePage", "抢答")},
    {"station", QT_TRANSLATE_NOOP("PhonePage", "%1号台")},
    {"hostAssigns", QT_TRANSLATE_NOOP("PhonePage", "由主持人分配台号")},
    {"chooseStation", QT_TRANSLATE_NOOP("PhonePage", "请输入加入码，选择台号")},
    {"won", QT_TRANSLATE_NOOP("PhonePage", "抢答成功！")},
    {"foul", QT_TRANSLATE_NOOP("PhonePage", "犯规")},
    {"tooLate", QT_TRANSLATE_NOOP("PhonePage", "慢了一步")},
    {"early", QT_TRANSLATE_NOOP("PhonePage", "提前按键")},
    {"open", QT_TRANSLATE_NOOP("PhonePage", "抢答！")},
    {"otherWon", QT_TRANSLATE_NOOP("PhonePage", "%1号台抢答成功")},
    {"otherFoul", QT_TRANSLATE_NOOP("PhonePage", "%1号台犯规")},
    {"waiting", QT_TRANSLATE_NOOP("PhonePage", "请等待出题")},
    {"waitingHost", QT_TRANSLATE_NOOP("PhonePage", "请等待主持人分配台号")},
    {"offline", QT_TRANSLATE_NOOP("PhonePage", "正在连接……")},
    {"lost", QT_TRANSLATE_NOOP("PhonePage", "连接中断，正在重连")},
    {"pressOffline", QT_TRANSLATE_NOOP("PhonePage", "未连接：这次按键无效")},
    {"refused", QT_TRANSLATE_NOOP("PhonePage", "无法加入")},
    {"refused_code", QT_TRANSLATE_NOOP("PhonePage", "加入码不对")},
    {"refused_blocked", QT_TRANSLATE_NOOP("PhonePage", "错误太多次，请一分钟后再试")},
    {"refused_taken", QT_TRANSLATE_NOOP("PhonePage", "这个台已经有人了")},
    {"roundTrip", QT_TRANSLATE_NOOP("PhonePage", "网络往返 %1 毫秒")},
};

} // namespace

QByteArray phonePage()
{
    Q_INIT_RESOURCE(phone);
    QFile file(QStringLiteral(":/phone/page.html"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject texts;
    for (const Text &t : kTexts)
        texts.insert(QLatin1String(t.key), QCoreApplication::translate("PhonePage", t.text));
    QByteArray json = QJsonDocument(texts).toJson(QJsonDocument::Compact);
    json.replace("</", "<\\/");
    return file.readAll().replace("/*TEXTS*/{}", json);
}
