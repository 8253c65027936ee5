#include "questions/workbook.h"

#include "common/legacycodec.h"
#include "common/textfile.h"
#include "tabulix/include/tabulix.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <cstring>
#include <memory>

namespace
{

struct Tabulix {
    using CreateObjectFn = int32_t(TABULIX_CALL *)();
    using DeleteAllSheetFn = void(TABULIX_CALL *)();
    using LoadFromExcelFn = int32_t(TABULIX_CALL *)(const char *);
    using SetActiveSheetIndexFn = void(TABULIX_CALL *)(int32_t);
    using GetRowCountFn = int32_t(TABULIX_CALL *)(int32_t);
    using GetCellTextFn = const char *(TABULIX_CALL *)(int32_t, int32_t);

    QString file; // what was asked for: a path, or the bare name for the system search
    std::unique_ptr<QLibrary> library;
    CreateObjectFn createObject = nullptr;
    DeleteAllSheetFn deleteAllSheet = nullptr;
    LoadFromExcelFn loadFromExcel = nullptr;
    SetActiveSheetIndexFn setActiveSheetIndex = nullptr;
    GetRowCountFn getRowCount = nullptr;
    GetCellTextFn getCellText = nullptr;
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
        !resolve(t->getRowCount, "GetRowCount") || !resolve(t->getCellText, "GetCellText"))
        return nullptr;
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

} // namespace

std::optional<QString> readWorkbookBank(const QString &path,
                                        const std::function<void(int row)> &afterRow,
                                        bool *unreadable)
{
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
    t->setActiveSheetIndex(0);
    const int rows = t->getRowCount(0);
    if (unreadable)
        *unreadable = rows < 0;

    // The cells are copied as the library gives them (it keeps a text only until its next
    // call) and the whole bank is decoded once at the end: the library only ever writes
    // well-formed GB18030, and one pass is far cheaper than one per cell.
    QByteArray bytes;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 7; ++c) {
            if (c > 0)
                bytes.append('\t');
            appendCell(bytes, t->getCellText(c, r));
        }
        // Column H holds a question's points; a row without them keeps its seven fields.
        const char *points = t->getCellText(7, r);
        if (points && *points) {
            bytes.append('\t');
            appendCell(bytes, points);
        }
        bytes.append("\r\n", 2);
        if (afterRow)
            afterRow(r);
    }
    return decodeGb18030(bytes);
}
