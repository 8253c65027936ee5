#include "questions/bankfile.h"

#include "common/textfile.h"

#include <QFile>

QString bankOpenErrorText()
{
    return QStringLiteral("提示：题库文件打开错误，需是2003格式的xls格式，如不是打开另存一下。”") +
           QLatin1Char('\r') +
           QStringLiteral("或：打开xls文件后，另存为“文本文件(制表符分隔)(*.txt)”这个格式！");
}

QString bankEmptyText()
{
    return QStringLiteral("提示：发现文件是空的，请重新查看一下文件！");
}

QString workbookUnreadableText(const QString &fileName)
{
    return QStringLiteral("提示：“") + fileName +
           QStringLiteral("”不是可读取的Excel工作簿。请用Excel或WPS打开它，"
                          "另存为“Excel 97-2003 工作簿(*.xls)”后再打开。");
}

bool isWorkbookPath(const QString &path)
{
    return path.right(3).compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> readTextBank(const QString &path)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeLegacyText(f.readAll());
}

bool isPlainBankName(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    // A drive prefix such as "C:" (and any other colon, which no Windows file name holds).
    if (name.contains(QLatin1Char(':')))
        return false;
    if (name.trimmed() == QLatin1String("..") || name.trimmed() == QLatin1String("."))
        return false;
    return true;
}

QString bankNameRefusedText()
{
    return QStringLiteral(
        "题库名称只能是一个文件名，不能含有路径（“\\”、“/”、盘符或“..”）！请重新填写“名称”。");
}
