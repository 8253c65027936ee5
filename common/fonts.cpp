#include "common/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

void installFontSubstitutions()
{
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QString kai = QStringLiteral("AR PL UKai CN");
    const struct {
        const char16_t *face;
        QStringList targets;
    } map[] = {
        {u"宋体", {serif, sans}},        {u"新宋体", {serif, sans}},
        {u"SimSun", {serif, sans}},      {u"NSimSun", {serif, sans}},
        {u"仿宋", {serif, sans}},        {u"FangSong", {serif, sans}},
        {u"黑体", {sans, serif}},        {u"SimHei", {sans, serif}},
        {u"微软雅黑", {sans, serif}},    {u"Microsoft YaHei", {sans, serif}},
        {u"幼圆", {sans, serif}},        {u"隶书", {kai, serif}},
        {u"楷体", {kai, serif}},         {u"KaiTi", {kai, serif}},
        {u"楷体_GB2312", {kai, serif}},  {u"华文楷体", {kai, serif}},
        {u"MS Sans Serif", {sans}},      {u"Arial", {QStringLiteral("DejaVu Sans"), sans}},
    };
    for (const auto &m : map) {
        const QString face = QString::fromUtf16(m.face);
#ifdef Q_OS_WIN
        // Windows has these faces itself; a stand-in only where one is missing.
        if (QFontDatabase::hasFamily(face))
            continue;
#endif
        QFont::insertSubstitutions(face, m.targets);
    }
}
