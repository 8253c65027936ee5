#include "questions/bankfile.h"

#include "common/textfile.h"
#include "questions/csvbank.h"
#include "questions/workbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString bankOpenErrorText()
{
    return QCoreApplication::translate(
               "BankFile", "提示：题库文件打开错误，需是2003格式的xls格式，如不是打开另存一下。”") +
           QLatin1Char('\r') +
           QCoreApplication::translate(
               "BankFile", "或：打开xls文件后，另存为“文本文件(制表符分隔)(*.txt)”这个格式！");
}

QString bankEmptyText()
{
    return QCoreApplication::translate("BankFile", "提示：发现文件是空的，请重新查看一下文件！");
}

QString workbookUnreadableText(const QString &fileName)
{
    return QCoreApplication::translate("BankFile",
                                       "提示：“%1”不是可读取的Excel工作簿。请用Excel或WPS打开它，"
                                       "另存为“Excel 工作簿(*.xlsx)”或“Excel 97-2003 "
                                       "工作簿(*.xls)”后再打开。")
        .arg(fileName);
}

QString workbookEncryptedText(const QString &fileName)
{
    return QCoreApplication::translate(
               "BankFile",
               "提示：“%1”设置了打开密码，程序无法读取。请用Excel打开它（输入密码），"
               "在“文件→信息→保护工作簿→用密码进行加密”中删去密码并保存（WPS："
               "“文件→文档加密→密码加密”中删去密码），或另存一份不设密码的副本，再打开。")
        .arg(fileName);
}

QString workbookDamagedText(const QString &fileName)
{
    return QCoreApplication::translate("BankFile",
                                       "提示：“%1”已损坏，读不出任何题目。请用Excel或WPS打开它"
                                       "（Excel可用“打开并修复”），另存后再打开。")
        .arg(fileName);
}

QString workbookStoppedText(const QString &fileName, int row)
{
    return QCoreApplication::translate("BankFile",
                                       "提示：“%1”已损坏，读到第%2行时出错：第%2行可能不完整，"
                                       "后面的题目都没有读到。题板只有已读出的题目；请用Excel或WPS"
                                       "打开它，另存后再打开。")
        .arg(fileName)
        .arg(row);
}

QString bankTooLargeText(const QString &fileName, int row)
{
    if (row > 0)
        return QCoreApplication::translate(
                   "BankFile", "提示：“%1”第%2行的文字太多，不像是题库（一格最多32767个字，"
                               "整个题库最多1.5亿个字）。请删去多余的内容，另存后再打开。")
            .arg(fileName)
            .arg(row);
    return QCoreApplication::translate("BankFile",
                                       "提示：“%1”太大（超过64MB），不像是题库。请删去多余的内容后"
                                       "再打开。")
        .arg(fileName);
}

QString bankRefusalText(const QString &path, const BankFileRead &read)
{
    const QString name = QFileInfo(path).fileName();
    if (read.tooLarge)
        return bankTooLargeText(name, 0);
    if (!read.text)
        return bankOpenErrorText();
    if (!read.unreadableWorkbook)
        return {};
    switch (read.workbook.outcome) {
    case WorkbookNotes::Outcome::Encrypted:
        return workbookEncryptedText(name);
    case WorkbookNotes::Outcome::Damaged:
        return workbookDamagedText(name);
    case WorkbookNotes::Outcome::TooLarge:
        return bankTooLargeText(name, read.workbook.stoppedAtRow);
    default:
        // A file that is gone is an open error; one that is there is not a workbook we
        // can read.
        return QFileInfo::exists(path) ? workbookUnreadableText(name) : bankOpenErrorText();
    }
}

QString bankNoticeText(const QString &path, const BankFileRead &read)
{
    if (read.workbook.outcome != WorkbookNotes::Outcome::Stopped)
        return {};
    return workbookStoppedText(QFileInfo(path).fileName(), read.workbook.stoppedAtRow);
}

BankKind bankKindOf(const QString &path)
{
    auto endsWith = [&path](const char *suffix) {
        return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
    };
    // "xls" at the very end, with or without a dot, has always meant a workbook.
    if (endsWith("xls") || endsWith(".xlsx") || endsWith(".xlsm"))
        return BankKind::Workbook;
    if (endsWith(".csv"))
        return BankKind::Csv;
    return BankKind::Text;
}

bool isWorkbookPath(const QString &path)
{
    return bankKindOf(path) == BankKind::Workbook;
}

QString bankFilePatterns()
{
    return QStringLiteral("*.xls;*.xlsx;*.xlsm;*.txt;*.csv");
}

QString bankTitle(const QString &fileName)
{
    const bool longSuffix = fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ||
                            fileName.endsWith(QLatin1String(".xlsm"), Qt::CaseInsensitive);
    return fileName.left(fileName.size() - (longSuffix ? 5 : 4));
}

std::optional<QString> readTextBank(const QString &path)
{
    QFile f(path);
    if (!isRegularFile(path) || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.read(kMaxBankBytes + 1);
    if (bytes.size() > kMaxBankBytes)
        return std::nullopt;
    return tabTextToBankText(decodeLegacyText(bytes));
}

BankFileRead readBankFile(const QString &path, const std::function<void(int row)> &afterRow)
{
    BankFileRead read;
    read.kind = bankKindOf(path);
    if (read.kind == BankKind::Workbook) {
        read.text = readWorkbookBank(path, afterRow, &read.workbook);
        read.unreadableWorkbook = read.workbook.unreadable();
        return read;
    }
    QFile f(path);
    if (!isRegularFile(path) || !f.open(QIODevice::ReadOnly))
        return read;
    // One byte past the bound tells a file that is too large, whatever size it claims:
    // nothing more than that is ever held.
    const QByteArray bytes = f.read(kMaxBankBytes + 1);
    if (bytes.size() > kMaxBankBytes) {
        read.tooLarge = true;
        return read;
    }
    read.encoding = legacyTextEncodingName(bytes);
    const QString text = decodeLegacyText(bytes);
    read.text = read.kind == BankKind::Csv ? csvToBankText(text, true) : tabTextToBankText(text);
    return read;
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
    return QCoreApplication::translate(
        "BankFile",
        "题库名称只能是一个文件名，不能含有路径（“\\”、“/”、盘符或“..”）！请重新填写“名称”。");
}
