#include "setup/bankboard.h"

#include "common/textfile.h"
#include "questions/bankcheck.h"
#include "questions/bankfile.h"
#include "questions/questionlistmodel.h"
#include "questions/workbook.h"
#include "setup/settingsscreen.h"
#include "setup/templatehelp.h"
#include "show/cueplayer.h"
#include "show/settings.h"
#include "stage/contest.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <iterator>

namespace
{

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

BankBoard &BankBoard::of(Contest &contest)
{
    SettingsScreen &screen = contest.settings();
    if (auto *existing = screen.findChild<BankBoard *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new BankBoard(contest, screen);
}

BankBoard::BankBoard(Contest &contest, SettingsScreen &screen)
    : QObject(&screen), m_contest(contest), m_screen(screen)
{
    setObjectName(QStringLiteral("bankBoard"));
    connectControls();
}

BankBoard::~BankBoard()
{
    delete m_templateHelp.data();
}

void BankBoard::connectControls()
{
    auto find = [this](std::initializer_list<const char *> names) -> QPushButton * {
        for (const char *n : names) {
            if (auto *b = m_screen.findChild<QPushButton *>(QLatin1String(n)))
                return b;
        }
        return nullptr;
    };
    auto wire = [this](QPushButton *b, auto slot) {
        if (b)
            connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
    };
    wire(find({"Command2"}), &BankBoard::openBank);
    wire(find({"Command17"}), &BankBoard::addBankToFolder);
    wire(find({"Command18"}), &BankBoard::openBankFolder);

    // Entry points that only code runs: hidden buttons, as the other screens expect.
    auto hidden = [this](const char *name, const QString &caption) {
        auto *b = m_screen.findChild<QPushButton *>(QLatin1String(name));
        if (!b) {
            b = new QPushButton(caption, &m_screen);
            b->setObjectName(QLatin1String(name));
        }
        b->hide();
        return b;
    };
    wire(hidden("Command20", tr("打开自定")), &BankBoard::reopenBank);
    hidden("Command22", tr("可抽"));

    // A click on a question line shows its options and answer in the preview fields.
    if (QListView *list = questionListView()) {
        connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
            const int row = index.row();
            const std::pair<const char *, int> preview[] = {{"Text1", 0},  {"Text2", 1},
                                                            {"Text3", 2},  {"Text4", 3},
                                                            {"Text10", 4}, {"Text5", 5}};
            for (const auto &[name, column] : preview) {
                if (QLineEdit *f = field(name))
                    f->setText(m_contest.show().bankTable().cell(row, column));
            }
        });
    }
    if (auto *help = m_screen.findChild<QAction *>(QStringLiteral("ticme")))
        connect(help, &QAction::triggered, this, &BankBoard::showTemplateHelp);
}

const QuestionTable &BankBoard::questionTable() const
{
    return m_contest.show().bankTable();
}

QLineEdit *BankBoard::field(const char *name) const
{
    return m_screen.findChild<QLineEdit *>(QLatin1String(name));
}

QListView *BankBoard::questionListView() const
{
    return m_screen.findChild<QListView *>(QStringLiteral("List1"));
}

QuestionListModel *BankBoard::questionList() const
{
    QListView *view = questionListView();
    return view ? dynamic_cast<QuestionListModel *>(view->model()) : nullptr;
}

void BankBoard::setStatus(const QString &text)
{
    if (auto *status = m_screen.findChild<QLabel *>(QStringLiteral("Label15")))
        status->setText(text);
}

void BankBoard::playOpenCue()
{
    m_contest.cues().playCue(QStringLiteral("打开.wav"));
}

bool BankBoard::refuseUnlessPlainName(const QString &name)
{
    if (isPlainBankName(name))
        return true;
    m_contest.prompter().message(&m_screen, bankNameRefusedText());
    return false;
}

// ---- banks ------------------------------------------------------------------------

std::optional<QString> BankBoard::loadBankFile(const QString &path, BankFileRead *info)
{
    QLabel *status = m_screen.findChild<QLabel *>(QStringLiteral("Label15"));
    BankFileRead &read = *info;
    // Looked up once: a sheet may have a million rows.
    const RowStatusText progressLine(tr("状态：正在合并第：%1行"));
    {
        FramePacedLabel paced(status, m_contest.clock());
        read = readBankFile(path, [&paced, &progressLine](int row) {
            // One update and one event pass per row: the window stays alive on long banks.
            paced.setText(progressLine(row));
            QCoreApplication::processEvents();
            paced.passDone();
        });
    }
    if (read.text)
        setStatus(tr("状态：题库打开"));
    return read.text;
}

FramePacedLabel::FramePacedLabel(QLabel *label, const Clock &clock)
    : m_label(label), m_clock(clock)
{
    // A label whose updates someone else holds is left as it is.
    if (m_label && m_label->updatesEnabled()) {
        m_label->setUpdatesEnabled(false);
        m_held = true;
    }
}

FramePacedLabel::~FramePacedLabel()
{
    if (m_held && m_label)
        m_label->setUpdatesEnabled(true); // and so repainted at the next pass
}

void FramePacedLabel::setText(const QString &text)
{
    if (!m_label)
        return;
    m_label->setText(text);
    if (!m_held)
        return;
    const double now = m_clock.now();
    if (now >= m_nextPaint) {
        m_nextPaint = now + kFrameSeconds;
        m_label->setUpdatesEnabled(true); // repaints it in the coming pass
        m_open = true;
    }
}

void FramePacedLabel::passDone()
{
    if (m_open && m_label) {
        m_label->setUpdatesEnabled(false);
        m_open = false;
    }
}

RowStatusText::RowStatusText(const QString &pattern) : m_pattern(pattern)
{
    // A translation with other markers than the one %1 is left to arg().
    const qsizetype at = pattern.indexOf(QLatin1String("%1"));
    if (at >= 0 && pattern.count(QLatin1Char('%')) == 1 &&
        !(at + 2 < pattern.size() && pattern.at(at + 2).isDigit()))
        m_at = at;
}

QString RowStatusText::operator()(int row) const
{
    if (m_at < 0)
        return m_pattern.arg(row);
    // The digits (as arg() writes them) straight into the line: one allocation a row.
    char16_t digits[12];
    char16_t *const digitsEnd = std::end(digits);
    char16_t *d = digitsEnd;
    unsigned v = row < 0 ? 0u - unsigned(row) : unsigned(row);
    do {
        *--d = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    if (row < 0)
        *--d = u'-';
    const qsizetype after = m_pattern.size() - m_at - 2;
    QString line(m_at + (digitsEnd - d) + after, Qt::Uninitialized);
    auto *o = reinterpret_cast<char16_t *>(line.data());
    const auto *p = reinterpret_cast<const char16_t *>(m_pattern.constData());
    o = std::copy_n(p, m_at, o);
    o = std::copy(d, digitsEnd, o);
    std::copy_n(p + m_at + 2, after, o);
    return line;
}

bool BankBoard::fillQuestionTable(const QString &text)
{
    if (text.isEmpty()) {
        m_contest.prompter().message(&m_screen, bankEmptyText());
        return false;
    }
    m_contest.show().setBankTable(buildQuestionTable(text));
    if (QuestionListModel *list = questionList())
        list->setTable(m_contest.show().bankTable());
    warnOfBankErrors();
    return true;
}

bool BankBoard::openBank()
{
    Prompter &prompter = m_contest.prompter();
    const QString path = prompter.openFile(&m_screen, QString(), QString(),
                                           tr("题库(*.xls;*.xlsx;*.xlsm;*.txt;*.csv)") +
                                               QLatin1Char('|') + bankFilePatterns());
    if (path.isEmpty()) {
        prompter.message(&m_screen, bankOpenErrorText());
        return false;
    }
    // On any failure the fields go back to the bank that is really loaded, so that "添加"
    // never copies the file that failed into the bank folder.
    QLineEdit *source = field("Text12");
    QLineEdit *name = field("Text14");
    const QString loadedSource = source ? source->text() : QString();
    const QString loadedName = name ? name->text() : QString();
    auto restore = [&] {
        if (source)
            source->setText(loadedSource);
        if (name)
            name->setText(loadedName);
    };
    if (source)
        source->setText(path);
    if (name)
        name->setText(QFileInfo(path).fileName());
    const std::optional<QString> text = readBankForBoard(path);
    if (!text) {
        restore();
        return false;
    }
    if (!fillQuestionTable(*text)) {
        restore();
        return false;
    }
    return true;
}

std::optional<QString> BankBoard::readBankForBoard(const QString &path)
{
    BankFileRead read;
    const std::optional<QString> text = loadBankFile(path, &read);
    if (const QString refusal = bankRefusalText(path, read); !refusal.isEmpty()) {
        m_contest.prompter().message(&m_screen, refusal);
        return std::nullopt;
    }
    if (const QString notice = bankNoticeText(path, read); !notice.isEmpty())
        m_contest.prompter().message(&m_screen, notice);
    return text;
}

bool BankBoard::reopenBank()
{
    Prompter &prompter = m_contest.prompter();
    const std::optional<QString> text = readBankForBoard(m_screen.bankSourcePath());
    if (!text)
        return false;
    if (text->isEmpty()) {
        prompter.message(&m_screen, bankEmptyText());
        return false;
    }
    // A text without any line end is a single row: not reloaded, silently.
    if (!text->contains(QLatin1Char('\n')))
        return false;
    fillQuestionTable(*text);
    const QString name = m_screen.currentBankName().trimmed();
    if (name.size() < 4) {
        prompter.message(&m_screen, bankOpenErrorText());
        return false;
    }
    m_screen.setWindowTitle(QStringLiteral("Quizmara  -  ") + bankTitle(name));
    playOpenCue();
    return true;
}

bool BankBoard::importBank()
{
    const QString name = m_screen.currentBankName();
    const QString dest = m_contest.dir().path(QStringLiteral("文字题/") + name);
    if (QFileInfo::exists(dest) &&
        !m_contest.prompter().question(&m_screen, tr("“%1”已经存在，是否替换这个题库？").arg(name)))
        return false;
    // Byte for byte, through a temporary file: a failed copy never leaves half a bank.
    // A bank chosen from the folder itself is already in place; copying it over itself
    // would only risk it.
    const QString source = m_screen.bankSourcePath();
    if (!sameFile(source, dest)) {
        QFile in(source);
        if (in.open(QIODevice::ReadOnly))
            writeFileAtomic(dest, in.readAll());
    }
    m_contest.show().bankAdded();
    return true;
}

bool BankBoard::addBankToFolder()
{
    const QString name = m_screen.currentBankName();
    if (name.trimmed().size() <= 4) {
        m_contest.prompter().message(&m_screen, tr("文件名不能少于4个字母 或 没有选择文件！"));
        return false;
    }
    if (!refuseUnlessPlainName(name))
        return false;
    return importBank();
}

void BankBoard::openBankFolder()
{
    m_contest.prompter().message(
        &m_screen,
        tr("确定后，打开安装目录下的“文字题”文件夹，可进行：删除、添加、修改，等操作。"));
    m_contest.shell().openFolder(m_contest.dir().path(QStringLiteral("文字题")));
}

void BankBoard::warnOfBankErrors()
{
    // Each bank file is checked once a run: picking it again says nothing new.
    const QString source = m_screen.bankSourcePath();
    if (m_banksChecked.contains(source))
        return;
    m_banksChecked.insert(source);
    const BankProblem *first = nullptr;
    int errors = 0;
    const std::vector<BankProblem> problems = checkQuestionTable(m_contest.show().bankTable());
    for (const BankProblem &p : problems) {
        if (!p.error)
            continue;
        if (!first)
            first = &p;
        ++errors;
    }
    if (first)
        m_contest.prompter().message(&m_screen, bankErrorsText(errors, *first));
}

QString bankErrorsText(int errors, const BankProblem &first)
{
    return BankBoard::tr("提示：这个题库有 %1 处错误，例如第%2行：%3。"
                         "可用“文字题”菜单中的“检查题库”查看全部。")
        .arg(QString::number(errors), QString::number(first.row), first.message);
}

int BankBoard::listedQuestions() const
{
    QuestionListModel *list = questionList();
    return list ? list->rowCount() : 0;
}

void BankBoard::clearQuestionList()
{
    if (QuestionListModel *list = questionList())
        list->clear();
}

void BankBoard::showTemplateHelp()
{
    if (!m_templateHelp)
        m_templateHelp = new TemplateHelpScreen(m_contest.mainWindow());
    m_templateHelp->show();
    m_templateHelp->raise();
    m_templateHelp->activateWindow();
}
