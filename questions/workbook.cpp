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

    // Each cell is decoded as the library gives it (it keeps a text only until its next
    // call) straight onto the end of the bank's text: no copy of the bank in the legacy
    // code page is ever held, nor a row of it; cell by cell, the text is what decoding
    // the whole would give (Gb18030Rows). A TAB inside a cell becomes a
    // space and a CR LF a line feed (neither byte is ever part of a GB18030 multi-byte
    // character), so that every cell stays in its column and row.
    // The text grows geometrically, so a sheet of a million rows moves it a few dozen
    // times, not once a row. The decoder is made once (its table) and used by one reader
    // at a time.
    GrowingText bank;
    static Gb18030Rows decoder;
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
    std::vector<std::pair<QString, int>> blankRuns;
    int blankRows = 0;
    qint64 heldChars = 0;
    QString moved; // a row with text, while the blank rows before it are written
    for (int r = 0; r < rows && !n.unreadable(); ++r) {
        const qsizetype rowStart = bank.size();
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
            if (c == 7 && !length)
                break;
            if (c > 0)
                bank.append(u"\t");
            // Spaces alone make no question (a stray space typed far down the sheet).
            anyText = decoder.appendCell(bank, QByteArrayView(text, qsizetype(length))) || anyText;
        }
        if (n.unreadable())
            break;
        bank.append(u"\r\n");
        if (!anyText) {
            const QStringView row = bank.mid(rowStart);
            heldChars += row.size();
            if (rowStart + heldChars > maxChars) {
                tooLarge(r);
                break;
            }
            if (blankRuns.empty() || blankRuns.back().first != row)
                blankRuns.push_back({row.toString(), 0});
            ++blankRuns.back().second;
            ++blankRows;
            bank.truncate(rowStart);
            continue;
        }
        // Blank rows between questions stay, spaces and all, before the row.
        if (!blankRuns.empty()) {
            moved = bank.mid(rowStart).toString();
            bank.truncate(rowStart);
            for (const auto &[blank, count] : blankRuns) {
                for (int k = 0; k < count; ++k) {
                    bank.append(blank);
                    if (afterRow)
                        afterRow(r - blankRows);
                    --blankRows;
                }
            }
            blankRuns.clear();
            bank.append(moved);
        }
        heldChars = 0;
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
    return bank.take();
}
