// make-demo DIR: lays out a complete demo install folder in DIR (banks, pictures, cues).
#include "common/fonts.h"
#include "common/textfile.h"
#include "sound/demoinstall.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>

#include <cstdint>
#include <cstdio>

namespace
{

// The extra rows of the workbook bank: what only a workbook holds, numbers and dates typed
// into cells. Options A to E, the answer, the question.
const char16_t *const kWorkbookExtras[][7] = {
    {u"5", u"6", u"7", u"8", u"", u"C", u"一个星期有几天？"},
    {u"3.14", u"3.41", u"3.12", u"3.24", u"", u"A", u"圆周率π保留两位小数约等于多少？"},
    {u"1949/10/1", u"1949/10/10", u"1950/1/1", u"1945/8/15", u"", u"A",
     u"中华人民共和国成立于哪一天？"},
    {u"", u"", u"", u"", u"", u"100", u"在标准大气压下，水的沸点是多少摄氏度？（填数字）"},
};

// The demo's workbook bank, written by the workbook library itself, found beside this tool
// (both are built into the same folder). First sheet: the questions of the text bank and
// the extras above; second sheet: notes under a merged title, which the import never reads.
// Returns the path written, or a note saying why there is none.
QString writeWorkbookBank(const QString &root, bool *ok)
{
    *ok = false;
#if defined(Q_OS_WIN)
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/tabulix.dll");
#else
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/libtabulix.so");
#endif
    QLibrary lib(file);
    if (!lib.load())
        return QStringLiteral("no workbook bank: %1 is missing").arg(file);
    auto fn = [&lib](const char *name) { return lib.resolve(name); };
    auto createObject = reinterpret_cast<int32_t (*)()>(fn("CreateObject"));
    auto setCaption = reinterpret_cast<void (*)(int32_t, const char *)>(fn("SetSheetCaption"));
    auto insertSheet = reinterpret_cast<int32_t (*)(const char *)>(fn("InsertSheet"));
    auto setActive = reinterpret_cast<void (*)(int32_t)>(fn("SetActiveSheetIndex"));
    auto setText = reinterpret_cast<void (*)(int32_t, int32_t, const char *)>(fn("SetCellText"));
    auto merge =
        reinterpret_cast<void (*)(int32_t, int32_t, int32_t, int32_t)>(fn("SetCellEndColRow"));
    auto setBold = reinterpret_cast<void (*)(int32_t, int32_t, int32_t)>(fn("SetBold"));
    auto setWidth = reinterpret_cast<void (*)(int32_t, int32_t, int32_t)>(fn("SetColWidth"));
    auto save = reinterpret_cast<void (*)(const char *)>(fn("SaveToExcel"));
    if (!createObject || !setCaption || !insertSheet || !setActive || !setText || !merge ||
        !setBold || !setWidth || !save)
        return QStringLiteral("no workbook bank: %1 lacks a function").arg(file);

    auto cell = [&](int c, int r, const QString &text) {
        if (!text.isEmpty())
            setText(c, r, encodeLegacyText(text).constData());
    };
    createObject();
    setCaption(0, encodeLegacyText(QStringLiteral("题库")).constData());
    int r = 0;
    for (const QString &row : demoBankText().split(QStringLiteral("\r\n"))) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        for (int c = 0; c < fields.size() && c < 7; ++c)
            cell(c, r, fields[c]);
        ++r;
    }
    for (const auto &extra : kWorkbookExtras) {
        for (int c = 0; c < 7; ++c)
            cell(c, r, QString::fromUtf16(extra[c]));
        ++r;
    }
    setWidth(0, 4, 12 * 256);
    setWidth(6, 6, 48 * 256);

    insertSheet(encodeLegacyText(QStringLiteral("说明")).constData());
    cell(0, 0, QStringLiteral("常识竞赛题库（工作簿）"));
    merge(0, 0, 6, 0);
    setBold(0, 0, 1);
    cell(0, 1, QStringLiteral("选项"));
    merge(0, 1, 4, 1);
    cell(5, 1, QStringLiteral("正确答案"));
    cell(6, 1, QStringLiteral("题目内容"));
    cell(0, 2, QStringLiteral("只读取第一张工作表：A至E列是选项，F列是正确答案，G列是题目。"));
    merge(0, 2, 6, 2);
    setActive(0);

    const QString path = root + QStringLiteral("/文字题/常识竞赛（工作簿）.xls");
    QFile::remove(path);
    save(encodeLegacyText(QDir::toNativeSeparators(path)).constData());
    if (!QFile::exists(path))
        return QStringLiteral("no workbook bank: %1 was not written").arg(path);
    *ok = true;
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo DIR\n");
        return 2;
    }
    // Only pictures are drawn: no window is ever shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installFontSubstitutions();

    const QString root = QString::fromLocal8Bit(argv[1]);
    const QStringList problems = makeDemoInstall(root);
    for (const QString &p : problems)
        std::fprintf(stderr, "make-demo: %s\n", qPrintable(p));
    if (!problems.isEmpty())
        return 1;
    bool workbook = false;
    const QString note = writeWorkbookBank(root, &workbook);
    std::printf("%s%s\n", workbook ? "workbook bank: " : "", qPrintable(note));
    std::printf("demo install folder ready: %s\n", qPrintable(root));
    return 0;
}
