#include "questions/workbook.h"

#include "common/legacycodec.h"
#include "common/textfile.h"
#include "questions/gb18030rows.h"
#include "tabulix/include/tabulix.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <cstring>
#include <memory>
#include <mutex>

namespace
{

struct Tabulix {
    using CreateObjectFn = int32_t(TABULIX_CALL *)();
    using DeleteAllSheetFn = void(TABULIX_CALL *)();
    using LoadFromExcelFn = int32_t(TABULIX_CALL *)(const char *);
    using SetActiveSheetIndexFn = void(TABULIX_CALL *)(int32_t);
    using GetRowCountFn = int32_t(TABULIX_CALL *)(int32_t);
    using GetColCountFn = int32_t(TABULIX_CALL *)(int32_t);
    using GetSheetCountFn = int32_t(TABULIX_CALL *)();
    using GetCellTextFn = const char *(TABULIX_CALL *)(int32_t, int32_t);
    using GetLoadResultFn = int32_t(TABULIX_CALL *)();
    using GetLoadDetailFn = const char *(TABULIX_CALL *)();

    QString file; // what was asked for: a path, or the bare name for the system search
    std::unique_ptr<QLibrary> library;
    CreateObjectFn createObject = nullptr;
    DeleteAllSheetFn deleteAllSheet = nullptr;
    LoadFromExcelFn loadFromExcel = nullptr;
    SetActiveSheetIndexFn setActiveSheetIndex = nullptr;
    GetRowCountFn getRowCount = nullptr;
    GetColCountFn getColCount = nullptr; // optional: without it every column is asked
    GetSheetCountFn getSheetCount = nullptr;
    GetCellTextFn getCellText = nullptr;
    GetCellTextFn getCellDisplayText = nullptr;
    // Newer than the rest: a library without them reads, but cannot say how it went.
    GetLoadResultFn getLoadResult = nullptr;
    GetLoadDetailFn getLoadDetail = nullptr;
};

#if defined(Q_OS_WIN)
const char kLibraryFile[] = "tabulix.dll";
#else
const char kLibraryFile[] = "libtabulix.so";
#endif

std::unique_ptr<Tabulix> bind(const QString &file)
{
    auto t = std::make_unique<Tabulix>();
    t->file = file;
    t->library = std::make_unique<QLibrary>(file);
    if (!t->library->load())
        return nullptr;
    auto resolve = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(t->library->resolve(name));
        return fn != nullptr;
    };
    if (!resolve(t->createObject, "CreateObject") ||
        !resolve(t->deleteAllSheet, "DeleteAllSheet") ||
        !resolve(t->loadFromExcel, "LoadFromExcel") ||
        !resolve(t->setActiveSheetIndex, "SetActiveSheetIndex") ||
        !resolve(t->getRowCount, "GetRowCount") || !resolve(t->getCellText, "GetCellText") ||
        !resolve(t->getCellDisplayText, "GetCellDisplayText"))
        return nullptr;
    resolve(t->getLoadResult, "GetLoadResult");
    resolve(t->getColCount, "GetColCount");
    resolve(t->getSheetCount, "GetSheetCount");
    resolve(t->getLoadDetail, "GetLoadDetail");
    return t;
}

// Bound once and kept; a library that could not be bound is tried again at the next
// import, so a library put in place meanwhile is found.
Tabulix *tabulix()
{
    static std::unique_ptr<Tabulix> bound;
    const QString wanted = qEnvironmentVariable("QUIZMARA_TABULIX");
    if (bound && (wanted.isEmpty() || wanted == bound->file))
        return bound.get();
    if (!wanted.isEmpty()) {
        // A file that is not there must not fall back to some other library by name.
        bound = QFile::exists(wanted) ? bind(wanted) : nullptr;
        return bound.get();
    }
    const QString besideProgram =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kLibraryFile);
    if (QFile::exists(besideProgram))
        bound = bind(besideProgram);
    if (!bound)
        bound = bind(QStringLiteral("tabulix"));
    return bound.get();
}

// Copies one cell's text (legacy code page) into the bank bytes. A TAB or a CR LF inside a
// cell would end the cell or the row when the bank text is split, moving the question
// into the answer's column: a TAB becomes a space and a CR LF a line feed, which stays a
// line break inside the cell. Neither byte is ever part of a GB18030 multi-byte
// character, so working on the bytes is exact.
void appendCell(QByteArray &out, const char *text)
{
    const size_t n = std::strlen(text);
    const qsizetype start = out.size();
    out.append(text, qsizetype(n));
    if (!std::memchr(text, '\t', n) && !std::memchr(text, '\r', n))
        return;
    char *p = out.data() + start;
    qsizetype kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
            continue;
        p[kept++] = p[i] == '\t' ? ' ' : p[i];
    }
    out.truncate(start + kept);
}

// UTF-16 characters of a GB18030 text, counted on its bytes: one for a single byte or a
// two-byte sequence, one or two (past U+FFFF) for a four-byte sequence.
qsizetype utf16Length(const char *text, size_t n)
{
    qsizetype units = 0;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < n;) {
        if (s[i] >= 0x81 && i + 3 < n && s[i + 1] >= 0x30 && s[i + 1] <= 0x39) {
            units += s[i] >= 0x90 ? 2 : 1;
            i += 4;
        } else {
            ++units;
            i += s[i] >= 0x81 && i + 1 < n ? 2 : 1;
        }
    }
    return units;
}

} // namespace

std::optional<QString> readWorkbookBank(const QString &path,
                                        const std::function<void(int row)> &afterRow,
                                        WorkbookNotes *notes, qint64 maxChars)
{
    // The library holds one workbook for the whole process, and the menu's bank check
    // reads beside the interface: one reader at a time. Recursive, as the interface's
    // afterRow runs events that may start another read.
    static std::recursive_mutex oneReader;
    const std::lock_guard<std::recursive_mutex> lock(oneReader);
    Tabulix *t = tabulix();
    if (!t)
        return std::nullopt;
    // A fresh object each time; the previous one is dropped by the library.
    t->createObject();
    t->deleteAllSheet();
    // The library reports a missing or unreadable file itself and leaves no sheet, so
    // the row count below is -1 and the text stays empty.
    const QByteArray legacyPath = encodeLegacyText(path);
    t->loadFromExcel(legacyPath.constData());
    const int loadResult = t->getLoadResult ? t->getLoadResult() : 0;
    t->setActiveSheetIndex(0);
    const int rows = t->getRowCount(0);
    WorkbookNotes local;
    WorkbookNotes &n = notes ? *notes : local;
    n = WorkbookNotes();
    if (t->getLoadDetail)
        n.detail = decodeLegacyText(QByteArray(t->getLoadDetail()));
    // The sheet being read when reading failed is the last one kept: the first sheet is
    // whole when another follows it.
    const bool firstSheetCut = loadResult == 3 && rows >= 0 && t->getSheetCount &&
                               t->getSheetCount() == 1;
    if (loadResult == 4)
        n.outcome = WorkbookNotes::Outcome::Encrypted;
    else if (rows < 0)
        n.outcome = loadResult == 3 ? WorkbookNotes::Outcome::Damaged
                                    : WorkbookNotes::Outcome::NotWorkbook;
    else if (firstSheetCut && rows == 0)
        n.outcome = WorkbookNotes::Outcome::Damaged;
    else if (firstSheetCut) {
        // The last row kept may lack the cells from the failing one on.
        n.outcome = WorkbookNotes::Outcome::Stopped;
        n.stoppedAtRow = rows;
    }

    // Each row's cells are copied as the library gives them (it keeps a text only until
    // its next call) and the row is decoded straight onto the end of the bank's text: no
    // copy of the whole bank in the legacy code page is ever held. A row ends with CR LF,
    // bytes no GB18030 character holds, and the library only ever writes well-formed
    // text, so decoding row by row gives what decoding the whole would.
    // The text grows geometrically, so a sheet of a million rows moves it a few dozen
    // times, not once a row. The decoder is made once (its table) and used by one reader
    // at a time.
    QString bank;
    static Gb18030Rows decoder;
    auto appendDecoded = [&](QByteArrayView bytes) { decoder.append(bank, bytes); };
    // Columns past the last stored cell hold nothing: not asked for, a million times over
    // on a sheet of seven columns.
    const int columns = t->getColCount ? t->getColCount(0) : 8;
    auto cell = [&](int c, int r) -> const char * {
        if (c >= columns)
            return "";
        const char *shown = t->getCellDisplayText(c, r);
        if (*shown)
            return shown;
        // Nothing shown: a formula without a saved result is worth telling the host.
        if (t->getCellText(c, r)[0] == '=')
            n.formulasWithoutResult.push_back({r + 1, c});
        return "";
    };
    auto tooLarge = [&](int r) {
        n.outcome = WorkbookNotes::Outcome::TooLarge;
        n.stoppedAtRow = r + 1;
    };
    // Rows without any text (blank, or spaces only) are held back as runs of equal rows
    // (the row's text, how many) and written only when a row with text follows: a stray
    // space far down the sheet (H1048576) then costs a walk over the rows, not a bank of
    // a million empty questions. What is held counts toward the bank's bound as if it
    // were written, so spaces cannot pile up past it either.
    std::vector<std::pair<QByteArray, int>> blankRuns;
    int blankRows = 0;
    qint64 heldChars = 0;
    QByteArray row;
    for (int r = 0; r < rows && !n.unreadable(); ++r) {
        row.resize(0);
        bool anyText = false;
        for (int c = 0; c < 8; ++c) {
            const char *text = cell(c, r);
            const size_t length = std::strlen(text);
            if (length > size_t(kMaxBankCellChars) && utf16Length(text, length) > kMaxBankCellChars) {
                tooLarge(r);
                break;
            }
            // Column H holds a question's points; a row without them keeps its seven
            // fields.
            if (c == 7 && !*text)
                break;
            if (c > 0)
                row.append('\t');
            appendCell(row, text);
            // Spaces alone make no question (a stray space typed far down the sheet).
            anyText = anyText || text[std::strspn(text, " \t\r\n")] != '\0';
        }
        if (n.unreadable())
            break;
        row.append("\r\n", 2);
        if (!anyText) {
            heldChars += utf16Length(row.constData(), size_t(row.size()));
            if (bank.size() + heldChars > maxChars) {
                tooLarge(r);
                break;
            }
            if (blankRuns.empty() || blankRuns.back().first != row)
                blankRuns.push_back({row, 0});
            ++blankRuns.back().second;
            ++blankRows;
            continue;
        }
        // Blank rows between questions stay, spaces and all.
        for (const auto &[blank, count] : blankRuns) {
            for (int k = 0; k < count; ++k) {
                appendDecoded(blank);
                if (afterRow)
                    afterRow(r - blankRows);
                --blankRows;
            }
        }
        blankRuns.clear();
        heldChars = 0;
        appendDecoded(row);
        if (bank.size() > maxChars) {
            tooLarge(r);
            break;
        }
        if (afterRow)
            afterRow(r);
    }
    // Everything is copied out: the library's workbook goes now, before the bank's text
    // and table are built beside it (on a sheet of a million rows, hundreds of megabytes).
    t->createObject();
    if (n.unreadable())
        return QString();
    // What growing left over is given back: the text is kept for the rest of the show.
    bank.squeeze();
    return bank;
}
