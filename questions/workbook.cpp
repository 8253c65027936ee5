#include "questions/workbook.h"

#include "common/textfile.h"
#include "tabulix/include/tabulix.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QStringDecoder>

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

// The library's texts are in the legacy code page (GB18030). Most cells of a bank are
// short; plain ASCII is copied directly, the rest goes through one reused decoder.
// A TAB or a CR LF inside a cell would end the cell or the row when the bank text is split,
// moving the question into the answer's column: a TAB becomes a space and a CR LF a line
// feed, which stays a line break inside the cell. (Neither byte can be part of a GB18030
// multi-byte character, so the byte scan below is exact.)
class CellDecoder
{
public:
    void append(QString &out, const char *text)
    {
        const size_t n = std::strlen(text);
        bool ascii = true;
        bool separators = false;
        for (size_t i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            ascii = ascii && b < 0x80;
            separators = separators || b == '\t' || b == '\r';
        }
        const qsizetype start = out.size();
        if (ascii) {
            out.append(QLatin1StringView(text, qsizetype(n)));
        } else {
            m_decoder.resetState();
            out.append(QString(m_decoder.decode(QByteArrayView(text, qsizetype(n)))));
        }
        if (separators) {
            QString cell = out.mid(start);
            cell.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
            out.truncate(start);
            out.append(cell);
        }
    }

private:
    QStringDecoder m_decoder{"GB18030"};
};

} // namespace

std::optional<QString> readWorkbookBank(const QString &path,
                                        const std::function<void(int row)> &afterRow)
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

    QString text;
    CellDecoder decoder;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 7; ++c) {
            if (c > 0)
                text.append(QLatin1Char('\t'));
            decoder.append(text, t->getCellText(c, r));
        }
        text.append(QLatin1String("\r\n"));
        if (afterRow)
            afterRow(r);
    }
    return text;
}
