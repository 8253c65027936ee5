#include "questions/bankcheck.h"

#include "common/textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

const QString kOptionLetters = QStringLiteral("ABCDE");

// An answer made only of Latin letters (with optional separators) names options: "A",
// "AC", "a、c". Anything else (a word, a number) is a written answer. Its letters (upper
// case, at most five) are kept in place: the check asks this of every question of a bank
// of a million rows.
struct AnswerLetters {
    char16_t letter[5];
    int count = 0;
    const char16_t *begin() const { return letter; }
    const char16_t *end() const { return letter + count; }
};

std::optional<AnswerLetters> answerLetters(QStringView answer)
{
    AnswerLetters letters;
    for (const QChar ch : answer) {
        if (ch.isSpace() || ch == QLatin1Char(',') || ch == QChar(0x3001) || ch == QChar(0xFF0C))
            continue;
        char16_t l;
        if (ch.unicode() >= 'A' && ch.unicode() <= 'Z')
            l = ch.unicode();
        else if (ch.unicode() >= 'a' && ch.unicode() <= 'z')
            l = char16_t(ch.unicode() - 'a' + 'A');
        else
            return std::nullopt;
        // More than five letters is a word, whatever follows.
        if (letters.count == 5)
            return std::nullopt;
        letters.letter[letters.count++] = l;
    }
    if (letters.count == 0)
        return std::nullopt;
    // One letter is always an option's; several only when all are A to E ("DNA" is a word).
    if (letters.count > 1) {
        for (const char16_t l : letters)
            if (l > u'E')
                return std::nullopt;
    }
    return letters;
}

// QStringView::trimmed, asked of every field of a bank of a million rows, nearly all of
// which start and end with a letter or a Chinese character: no character past U+3000
// (the ideographic space) is white space, nor any printable ASCII, so such a field is
// known to need no trimming without the Unicode tables.
QStringView trimmedField(QStringView field)
{
    auto plain = [](char16_t c) { return (c > u' ' && c < 0x7F) || c > 0x3000; };
    if (field.isEmpty() || (plain(field.front().unicode()) && plain(field.back().unicode())))
        return field;
    return field.trimmed();
}

// A file that is not text at all (a picture or a document renamed .txt): NUL bytes
// where no text has them.
bool looksBinary(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return false; // UTF-16 holds NULs
    return bytes.left(8192).contains('\0');
}

bool isQuestionFile(const QString &name, const QStringList &suffixes)
{
    for (const QString &s : suffixes)
        if (name.endsWith(s, Qt::CaseInsensitive))
            return true;
    return false;
}

BankCheck checkFolder(const QString &path)
{
    BankCheck check;
    check.file = path;
    check.kind = QStringLiteral("folder");
    const QStringList pictures = {QStringLiteral(".bmp")};
    const QStringList media = {QStringLiteral(".mp3"), QStringLiteral(".wav"),
                               QStringLiteral(".avi"), QStringLiteral(".mpeg")};
    QDir dir(path);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    int row = 0;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1String("~$")) ||
            name.endsWith(QStringLiteral(".已答")))
            continue;
        // Answer files stand beside their questions: "题.bmp.txt" for a picture, "题.mp3.txt".
        const bool picture = isQuestionFile(name, pictures);
        const bool medium = isQuestionFile(name, media);
        if (!picture && !medium)
            continue;
        ++row;
        ++check.questions;
        const QString answer = name + QStringLiteral(".txt");
        bool found = false;
        for (const QString &other : names)
            found = found || other.compare(answer, Qt::CaseInsensitive) == 0;
        if (!found)
            check.problems.push_back(
                {row, true,
                 QCoreApplication::translate("BankCheck", "“%1”没有答案文件“%2”")
                     .arg(name, answer)});
    }
    if (check.questions == 0)
        check.problems.push_back(
            {0, true, QCoreApplication::translate("BankCheck", "文件夹里没有图片题或音视频题")});
    return check;
}

} // namespace

int BankCheck::errorCount() const
{
    int n = 0;
    for (const BankProblem &p : problems)
        n += p.error ? 1 : 0;
    return n;
}

namespace
{

// The checks of every row, and how many rows hold a question. Each cell is fetched once
// per row: the checks look at most of them more than once.
std::vector<BankProblem> checkRows(const QuestionTable &table, const PageFit &fits,
                                   int *questions)
{
    std::vector<BankProblem> problems;
    // Repeated questions, found without keeping a copy of every question: the first row of
    // each question text in an open-addressed table by the text's hash (row 0: a free
    // slot), at most half full. A lookup walks from the hash's slot to a free one; where a
    // hash matches, the earlier row's text is fetched again, as another text may share it.
    size_t slotCount = 2;
    while (slotCount < 2 * size_t(std::max(0, table.rowCount())))
        slotCount *= 2;
    // Half the hash is kept: 8 bytes a slot, and a rare false match costs one comparison.
    std::vector<std::pair<quint32, int>> firstByHash(slotCount, {0, 0});
    const size_t mask = slotCount - 1;
    // Views of the bank text: a check of a million rows copies none of them.
    QStringView cells[7];
    QStringList options;
    options.reserve(5);
    auto fetch = [&](int r) {
        for (int c = 0; c < 7; ++c)
            cells[c] = trimmedField(table.field(r, c));
    };
    auto blank = [&cells] {
        for (const QStringView cell : cells)
            if (!cell.isEmpty())
                return false;
        return true;
    };
    // Trailing rows without any text (the line end after the last question) are not
    // questions with something missing.
    int last = table.rowCount() - 1;
    while (last >= 0) {
        fetch(last);
        if (!blank())
            break;
        --last;
    }
    // The table is far larger than the caches and each question lands in it at random:
    // the hashes are taken some rows ahead and their slots fetched early, so the wait for
    // one slot overlaps the work on the rows before it.
    constexpr int kAhead = 16;
    size_t hashAhead[kAhead];
    auto lookAhead = [&](int r) {
        if (r > last)
            return;
        const size_t h = qHash(trimmedField(table.field(r, 6)));
        hashAhead[r % kAhead] = h;
        __builtin_prefetch(&firstByHash[h & mask]);
    };
    for (int r = 0; r < kAhead; ++r)
        lookAhead(r);
    int count = 0;
    for (int r = 0; r <= last; ++r) {
        const int row = r + 1;
        const size_t fullHash = hashAhead[r % kAhead];
        lookAhead(r + kAhead);
        fetch(r);
        const QStringView question = cells[6];
        if (question.isEmpty()) {
            if (!blank())
                problems.push_back(
                    {row, true, QCoreApplication::translate("BankCheck", "没有题目（G列为空）")});
            else
                problems.push_back(
                    {row, false,
                     QCoreApplication::translate("BankCheck", "空行：这个题板按钮没有题目")});
            continue;
        }
        ++count;
        const QStringView answer = cells[5];
        if (answer.isEmpty())
            problems.push_back(
                {row, true, QCoreApplication::translate("BankCheck", "没有正确答案（F列为空）")});
        bool anyOption = false;
        for (int c = 0; c < 5; ++c)
            anyOption = anyOption || !cells[c].isEmpty();
        if (const std::optional<AnswerLetters> letters = answerLetters(answer)) {
            QString missing;
            for (const char16_t l : *letters) {
                const qsizetype i = kOptionLetters.indexOf(QChar(l));
                if (i < 0 || cells[i].isEmpty())
                    missing.append(QChar(l));
            }
            if (!anyOption)
                problems.push_back({row, false,
                                    QCoreApplication::translate(
                                        "BankCheck", "答案“%1”像是选项字母，但这道题没有选项")
                                        .arg(answer)});
            else if (!missing.isEmpty())
                problems.push_back(
                    {row, true,
                     QCoreApplication::translate("BankCheck", "答案“%1”中的%2不是这道题的选项")
                         .arg(answer, missing)});
        }
        int first = 0;
        const quint32 hash = quint32(fullHash);
        size_t slot = fullHash & mask;
        for (; firstByHash[slot].second != 0; slot = (slot + 1) & mask) {
            const auto [slotHash, slotRow] = firstByHash[slot];
            if (slotHash == hash &&
                trimmedField(table.field(slotRow - 1, 6)) == question) {
                first = slotRow;
                break;
            }
        }
        if (first == 0)
            firstByHash[slot] = {hash, row};
        else
            problems.push_back({row, false,
                                QCoreApplication::translate("BankCheck", "与第%1行的题目重复")
                                    .arg(first)});
        if (fits) {
            options.clear(); // keeps its room for the next row
            for (int c = 0; c < 5; ++c)
                options.append(cells[c].toString());
            if (!fits(table.cell(r, 6), options, table.cell(r, 5)))
                problems.push_back({row, false,
                                    QCoreApplication::translate(
                                        "BankCheck", "题目太长：在题目页上用现在的题目字号放不下，"
                                                     "会自动缩小字号")});
        }
    }
    if (questions)
        *questions = count;
    return problems;
}

} // namespace

std::vector<BankProblem> checkQuestionTable(const QuestionTable &table, const PageFit &fits)
{
    return checkRows(table, fits, nullptr);
}

BankCheck checkBankFile(const QString &path, const PageFit &fits)
{
    if (QFileInfo(path).isDir())
        return checkFolder(path);
    BankCheck check;
    check.file = path;
    const BankKind kind = bankKindOf(path);
    check.kind = kind == BankKind::Workbook ? QStringLiteral("workbook")
                 : kind == BankKind::Csv    ? QStringLiteral("csv")
                                            : QStringLiteral("text");
    if (kind != BankKind::Workbook) {
        QFile f(path);
        if (isRegularFile(path) && f.size() > kMaxBankBytes) {
            check.readable = false;
            check.problems.push_back(
                {0, true,
                 QCoreApplication::translate("BankCheck", "文件太大（超过64MB），不像是题库")});
            return check;
        }
        if (!isRegularFile(path) || !f.open(QIODevice::ReadOnly)) {
            check.readable = false;
            check.problems.push_back(
                {0, true, QCoreApplication::translate("BankCheck", "无法读取这个文件")});
            return check;
        }
        if (looksBinary(f.read(8192))) {
            check.readable = false;
            check.problems.push_back(
                {0, true,
                 QCoreApplication::translate(
                     "BankCheck", "这不是题库：文件里不是文字（可能是图片或其他文件改了扩展名）")});
            return check;
        }
    }
    const BankFileRead read = readBankFile(path);
    check.encoding = read.encoding;
    check.detail = read.workbook.detail;
    if (!read.text || read.unreadableWorkbook) {
        check.readable = false;
        QString why = QCoreApplication::translate("BankCheck", "无法读取这个文件");
        if (read.tooLarge)
            why = QCoreApplication::translate("BankCheck", "文件太大（超过64MB），不像是题库");
        else if (read.text && read.workbook.outcome == WorkbookNotes::Outcome::TooLarge)
            why = QCoreApplication::translate(
                      "BankCheck", "第%1行的文字太多，不像是题库（一格最多32767个字，整个题库最多1.5亿个字）")
                      .arg(read.workbook.stoppedAtRow);
        else if (read.text && read.workbook.outcome == WorkbookNotes::Outcome::Encrypted)
            why = QCoreApplication::translate(
                "BankCheck", "工作簿设置了打开密码：请在Excel或WPS中删去密码，保存后再检查");
        else if (read.text && read.workbook.outcome == WorkbookNotes::Outcome::Damaged)
            why = QCoreApplication::translate("BankCheck", "工作簿已损坏，读不出任何题目");
        else if (read.unreadableWorkbook)
            why = QCoreApplication::translate("BankCheck", "不是可读取的Excel工作簿");
        check.problems.push_back({0, true, why});
        return check;
    }
    if (read.text->isEmpty()) {
        check.problems.push_back({0, true, QCoreApplication::translate("BankCheck", "题库是空的")});
        return check;
    }
    check.table = buildQuestionTable(*read.text);
    check.problems = checkRows(check.table, fits, &check.questions);
    // What the workbook library said comes first: a bank read partway is missing questions.
    std::vector<BankProblem> found;
    if (read.workbook.outcome == WorkbookNotes::Outcome::Stopped)
        found.push_back({read.workbook.stoppedAtRow, true,
                         QCoreApplication::translate(
                             "BankCheck", "工作簿已损坏：读到这一行时出错，这一行可能不完整，后面的题目都没有读到")});
    for (const WorkbookNotes::Cell &c : read.workbook.formulasWithoutResult)
        found.push_back({c.row, false,
                         QCoreApplication::translate(
                             "BankCheck", "%1列是公式，但文件里没有它的计算结果，题目页上是空的"
                                          "（用Excel或WPS打开并保存一次即可）")
                             .arg(QChar(u'A' + c.column))});
    check.problems.insert(check.problems.begin(), found.begin(), found.end());
    return check;
}

QByteArray bankCheckJson(const BankCheck &check)
{
    QJsonObject o;
    o.insert(QStringLiteral("file"), check.file);
    o.insert(QStringLiteral("kind"), check.kind);
    o.insert(QStringLiteral("encoding"), check.encoding);
    if (!check.detail.isEmpty())
        o.insert(QStringLiteral("detail"), check.detail);
    QJsonArray table;
    for (int r = 0; r < check.table.rowCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < QuestionTable::ColumnCount; ++c)
            row.append(check.table.cell(r, c));
        table.append(row);
    }
    o.insert(QStringLiteral("table"), table);
    o.insert(QStringLiteral("questions"), check.questions);
    QJsonArray problems;
    for (const BankProblem &p : check.problems)
        problems.append(QJsonObject{{QStringLiteral("row"), p.row},
                                    {QStringLiteral("severity"),
                                     p.error ? QStringLiteral("error") : QStringLiteral("warning")},
                                    {QStringLiteral("message"), p.message}});
    o.insert(QStringLiteral("problems"), problems);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString bankCheckReport(const BankCheck &check)
{
    QString out = QCoreApplication::translate("BankCheck", "题库检查：%1")
                      .arg(QDir::toNativeSeparators(check.file)) +
                  QLatin1Char('\n');
    if (!check.readable) {
        for (const BankProblem &p : check.problems)
            out += QCoreApplication::translate("BankCheck", "无法检查：%1").arg(p.message) +
                   QLatin1Char('\n');
        return out;
    }
    QString count =
        check.kind == QLatin1String("folder")
            ? QCoreApplication::translate("BankCheck", "共 %1 道题（文件）").arg(check.questions)
            : QCoreApplication::translate("BankCheck", "共 %1 道题").arg(check.questions);
    if (!check.encoding.isEmpty())
        count = QCoreApplication::translate("BankCheck", "%1，编码 %2").arg(count, check.encoding);
    out += count + QLatin1Char('\n');
    const int errors = check.errorCount();
    const int warnings = int(check.problems.size()) - errors;
    if (check.problems.empty()) {
        out += QCoreApplication::translate("BankCheck", "没有发现问题。") + QLatin1Char('\n');
        return out;
    }
    out += QCoreApplication::translate("BankCheck", "错误 %1 处，提醒 %2 处：")
               .arg(errors)
               .arg(warnings) +
           QLatin1Char('\n');
    for (const BankProblem &p : check.problems) {
        QString line;
        if (p.row > 0)
            line = (p.error ? QCoreApplication::translate("BankCheck", "【错误】第%1行：%2")
                            : QCoreApplication::translate("BankCheck", "【提醒】第%1行：%2"))
                       .arg(p.row)
                       .arg(p.message);
        else
            line = (p.error ? QCoreApplication::translate("BankCheck", "【错误】%1")
                            : QCoreApplication::translate("BankCheck", "【提醒】%1"))
                       .arg(p.message);
        out += line + QLatin1Char('\n');
    }
    return out;
}
