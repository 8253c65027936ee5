#include "setup/settingsscreen.h"

#include "common/artwork.h"
#include "common/pictures.h"
#include "common/textfile.h"
#include "questions/questionlistmodel.h"
#include "setup/bankboard.h"
#include "setup/phonegroup.h"
#include "setup/settingsvalues.h"
#include "show/settings.h"
#include "stage/contest.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace
{

// The question list can be scrolled further right than its lines need, so that long
// questions can be read to their end whatever the item widths say.
// The question list: its lines come from the bank's table as they are shown
// (questions/questionlistmodel.h), not from a million list items made beforehand.
class ExtentList : public QListView
{
public:
    explicit ExtentList(QWidget *parent) : QListView(parent)
    {
        setModel(new QuestionListModel(this));
    }
    void setHorizontalExtent(int pixels)
    {
        m_extent = pixels;
        updateGeometries();
    }
    int horizontalExtent() const { return m_extent; }

protected:
    void updateGeometries() override
    {
        QListView::updateGeometries();
        QScrollBar *bar = horizontalScrollBar();
        const int needed = m_extent - viewport()->width();
        if (needed > bar->maximum())
            bar->setRange(0, needed);
    }

private:
    int m_extent = 0;
};

// The bank import sets the status once per row of the sheet, tens of thousands of times.
// A label of fixed size does not ask its window for a new layout when its text changes,
// so each change costs only the repaint of the line itself. The holder follows the
// layout and passes its size on.
class StatusLine : public QWidget
{
public:
    StatusLine(const QString &name, const QString &text, QWidget *parent)
        : QWidget(parent), m_label(new QLabel(text, this))
    {
        m_label->setObjectName(name);
        // Opaque: a repaint of the line does not repaint the group box beneath it.
        m_label->setAutoFillBackground(true);
        m_label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_label->setIndent(4);
        // Its texts are plain: not scanned for markup at each of the import's row updates.
        m_label->setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, m_label->sizeHint().height()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override { m_label->setFixedSize(size()); }

private:
    QLabel *m_label;
};

QLineEdit *numericField(const char *name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(80);
    // The field never holds anything but a non-negative whole number: every change,
    // typed, pasted or assigned, is normalised at once.
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString &text) {
        const QString normal = numericFieldText(text);
        if (normal != text)
            field->setText(normal);
    });
    field->setText(QStringLiteral("0"));
    return field;
}

QLabel *label(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLineEdit *textField(const char *name, const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(QLatin1String(name));
    return field;
}

// A preview holds a copy at its own size: a full-screen picture kept in a small label
// would be copied and rescaled on every paint.
void setPreview(QLabel *preview, const QImage &picture)
{
    preview->setPixmap(QPixmap::fromImage(
        picture.scaled(preview->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

QLabel *picturePreview(const char *name, QWidget *parent)
{
    auto *preview = new QLabel(parent);
    preview->setObjectName(QLatin1String(name));
    preview->setFixedSize(120, 80);
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setScaledContents(true);
    return preview;
}

} // namespace

struct SettingsScreen::Ui {
    QLineEdit *columns = nullptr;          // Text6
    QLineEdit *rows = nullptr;             // Text7
    QLineEdit *rangeStart = nullptr;       // Text11
    QLineEdit *rangeEnd = nullptr;         // Text13
    QLineEdit *answerSeconds = nullptr;    // Text8
    QLineEdit *warningSeconds = nullptr;   // Text9
    QCheckBox *countdownWarning = nullptr; // Check1
    QCheckBox *autoCountdown = nullptr;    // Check2
    QCheckBox *keyboardBuzzIn = nullptr;   // Check3
    QLabel *questionFontHolder = nullptr;  // Label18
    QLineEdit *bankSourcePath = nullptr;   // Text12
    QLineEdit *currentBankName = nullptr;  // Text14
    ExtentList *questionList = nullptr;    // List1
    QLabel *replacedNote = nullptr;        // settings files read as their defaults

    QLabel *unansweredPreview = nullptr;   // Image2
    QLabel *answeredPreview = nullptr;     // Image1
    QLabel *backgroundPreview = nullptr;   // Image3
    QLabel *questionPagePreview = nullptr; // Image4, never shown
    QImage unanswered;
    QImage answered;
    QImage background;
    QImage questionPage;
};

SettingsScreen::SettingsScreen(Contest &contest, QWidget *parent)
    : QWidget(parent), m_contest(contest), m_ui(new Ui)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("参数设置 | 文字题库加载"));
    Ui &ui = *m_ui;

    // Menu: the bank template help (shown by a later piece of work).
    auto *menuBar = new QMenuBar(this);
    QMenu *templateMenu = menuBar->addMenu(tr("模版样式"));
    templateMenu->setObjectName(QStringLiteral("cadie"));
    QAction *templateHelp = templateMenu->addAction(tr("题目模版样式"));
    templateHelp->setObjectName(QStringLiteral("ticme"));

    // Basic parameters.
    auto *basic = new QGroupBox(tr("基本参数"), this);
    basic->setObjectName(QStringLiteral("basicGroup"));
    auto *grid = new QGridLayout(basic);
    ui.columns = numericField("Text6", basic);
    ui.rows = numericField("Text7", basic);
    ui.rangeStart = numericField("Text11", basic);
    ui.rangeEnd = numericField("Text13", basic);
    ui.answerSeconds = numericField("Text8", basic);
    ui.warningSeconds = numericField("Text9", basic);
    ui.countdownWarning = new QCheckBox(tr("倒计时提示："), basic);
    ui.countdownWarning->setObjectName(QStringLiteral("Check1"));
    ui.autoCountdown = new QCheckBox(tr("开题后自动倒计时"), basic);
    ui.autoCountdown->setObjectName(QStringLiteral("Check2"));
    ui.keyboardBuzzIn = new QCheckBox(tr("电脑抢答模式(F1至F12键)"), basic);
    ui.keyboardBuzzIn->setObjectName(QStringLiteral("Check3"));
    auto *saveButton = button(tr("保存"), "saveButton", basic);
    auto *gridHelp = button(QStringLiteral("*"), "boardHelpButton", basic);
    auto *tileFontHelp = button(QStringLiteral("*"), "tileFontHelpButton", basic);
    gridHelp->setFixedWidth(28);
    tileFontHelp->setFixedWidth(28);

    grid->addWidget(label(tr("题板分布："), basic), 0, 0, Qt::AlignRight);
    grid->addWidget(ui.columns, 0, 1);
    grid->addWidget(label(tr("乘"), basic), 0, 2, Qt::AlignCenter);
    grid->addWidget(ui.rows, 0, 3);
    grid->addWidget(gridHelp, 0, 4);
    grid->addWidget(label(tr("题目范围："), basic), 1, 0, Qt::AlignRight);
    grid->addWidget(ui.rangeStart, 1, 1);
    grid->addWidget(label(tr("至"), basic), 1, 2, Qt::AlignCenter);
    grid->addWidget(ui.rangeEnd, 1, 3);
    grid->addWidget(label(tr("按纽字体："), basic), 2, 0, Qt::AlignRight);
    grid->addWidget(button(tr("选择"), "tileFontButton", basic), 2, 1, 1, 3);
    grid->addWidget(tileFontHelp, 2, 4);
    grid->addWidget(label(tr("答题总倒计时："), basic), 3, 0, Qt::AlignRight);
    grid->addWidget(ui.answerSeconds, 3, 1);
    grid->addWidget(label(tr("秒"), basic), 3, 2);
    grid->addWidget(ui.countdownWarning, 4, 0, Qt::AlignRight);
    grid->addWidget(ui.warningSeconds, 4, 1);
    grid->addWidget(label(tr("秒"), basic), 4, 2);
    grid->addWidget(ui.autoCountdown, 5, 0, 1, 5);
    grid->addWidget(ui.keyboardBuzzIn, 6, 0, 1, 5);
    grid->addWidget(saveButton, 7, 0, 1, 5);
    ui.replacedNote = new QLabel(basic);
    ui.replacedNote->setObjectName(QStringLiteral("replacedNote"));
    ui.replacedNote->setWordWrap(true);
    ui.replacedNote->setStyleSheet(QStringLiteral("color: #b00000;"));
    ui.replacedNote->hide();
    grid->addWidget(ui.replacedNote, 8, 0, 1, 6);
    grid->setColumnStretch(5, 1);
    connect(saveButton, &QPushButton::clicked, this, [this] { saveSettings(); });

    // Fonts and pictures.
    auto *looks = new QGroupBox(tr("字体与图片"), this);
    looks->setObjectName(QStringLiteral("looksGroup"));
    auto *looksGrid = new QGridLayout(looks);
    looksGrid->addWidget(button(tr("字体字号"), "questionFontButton", looks), 0, 0);
    ui.questionFontHolder = new QLabel(tr("字样"), looks);
    ui.questionFontHolder->setObjectName(QStringLiteral("Label18"));
    ui.questionFontHolder->hide();
    ui.unansweredPreview = picturePreview("Image2", looks);
    ui.answeredPreview = picturePreview("Image1", looks);
    ui.backgroundPreview = picturePreview("Image3", looks);
    ui.questionPagePreview = new QLabel(looks);
    ui.questionPagePreview->setObjectName(QStringLiteral("Image4"));
    ui.questionPagePreview->hide();
    const struct {
        QString caption;
        const char *chooser;
        const char *remover;
        QLabel *preview;
    } pictureRows[] = {
        {tr("未答题图"), "unansweredPictureButton", "unansweredDeleteButton", ui.unansweredPreview},
        {tr("已答题图"), "answeredPictureButton", "answeredDeleteButton", ui.answeredPreview},
        {tr("主背景图"), "backgroundPictureButton", "backgroundDeleteButton", ui.backgroundPreview},
    };
    int row = 1;
    for (const auto &p : pictureRows) {
        looksGrid->addWidget(button(p.caption, p.chooser, looks), row, 0);
        looksGrid->addWidget(p.preview, row, 1);
        auto *remove = button(tr("删"), p.remover, looks);
        remove->setFixedWidth(36);
        looksGrid->addWidget(remove, row, 2);
        ++row;
    }
    looksGrid->addWidget(label(tr("注：RBG模式500K以下"), looks), row, 0, 1, 3);
    looksGrid->setColumnStretch(3, 1);

    // Text banks.
    auto *banks = new QGroupBox(tr("文字题"), this);
    banks->setObjectName(QStringLiteral("bankGroup"));
    auto *bankBox = new QVBoxLayout(banks);
    auto *bankButtons = new QHBoxLayout;
    bankButtons->addWidget(button(tr("1、打开"), "Command2", banks));
    bankButtons->addWidget(button(tr("2、添加到题库"), "Command17", banks));
    bankButtons->addWidget(button(tr("删除、添加、修改 题库"), "Command18", banks));
    bankButtons->addWidget(button(tr("添加 + 生成题板"), "buildBoardButton", banks));
    bankBox->addLayout(bankButtons);
    auto *bankFields = new QGridLayout;
    ui.bankSourcePath = textField("Text12", QString(), banks);
    ui.currentBankName = textField("Text14", QString(), banks);
    bankFields->addWidget(label(tr("路径："), banks), 0, 0, Qt::AlignRight);
    bankFields->addWidget(ui.bankSourcePath, 0, 1);
    bankFields->addWidget(label(tr("名称："), banks), 1, 0, Qt::AlignRight);
    bankFields->addWidget(ui.currentBankName, 1, 1);
    bankBox->addLayout(bankFields);
    ui.questionList = new ExtentList(banks);
    ui.questionList->setObjectName(QStringLiteral("List1"));
    ui.questionList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Always there: a bar that came and went with the extent would resize the viewport,
    // which asks for the extent again, without end.
    ui.questionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui.questionList->setMinimumSize(420, 200);
    bankBox->addWidget(ui.questionList, 1);
    auto *preview = new QGridLayout;
    const struct {
        const char *name;
        const char *text;
    } options[] = {{"Text1", "A"}, {"Text2", "B"}, {"Text3", "C"}, {"Text4", "D"}, {"Text10", "E"}};
    int col = 0;
    for (const auto &o : options)
        preview->addWidget(textField(o.name, QLatin1String(o.text), banks), 0, col++);
    auto *answer = new QHBoxLayout;
    answer->addWidget(label(tr("答案"), banks));
    answer->addWidget(textField("Text5", QString(), banks), 1);
    preview->addLayout(answer, 1, 0, 1, 5);
    bankBox->addLayout(preview);
    bankBox->addWidget(new StatusLine(QStringLiteral("Label15"), tr("状态："), banks));
    for (const QString &note :
         {tr("有效列数：7列，ABCDE是答案内容，F是正确答案，G列是题目。"),
          tr("1、题库形式：2003 Excel格式(具体模版样式从左上角这个菜单中查看)，如不是"
             "打开后另存为这个格式；"),
          tr("2、或：打开Excel将这7列一起复制到记事本txt中，保存后，打开。")}) {
        auto *l = label(note, banks);
        l->setWordWrap(true);
        bankBox->addWidget(l);
    }

    auto *left = new QVBoxLayout;
    left->addWidget(basic);
    left->addWidget(looks);
    left->addWidget(makePhoneGroup(contest.show().phoneSettings(), this));
    left->addStretch(1);
    auto *main = new QHBoxLayout(this);
    main->setMenuBar(menuBar);
    main->addLayout(left);
    main->addWidget(banks, 1);

    // Lay the design out now, hidden, so the list has its design width when loading
    // derives the scroll extent from it.
    resize(sizeHint());
    layout()->activate();

    loadAll();

    // The bank and board operations, wired to the bank area's buttons and the menu.
    new BankBoard(m_contest, *this);

    auto onClick = [this](const char *name, std::function<void()> action) {
        if (auto *b = findChild<QPushButton *>(QLatin1String(name)))
            connect(b, &QPushButton::clicked, this, std::move(action));
    };
    onClick("questionFontButton", [this] { chooseQuestionFont(); });
    onClick("tileFontButton", [this] { chooseTileFont(); });
    onClick("boardHelpButton",
            [this] { m_contest.prompter().message(this, tr("注：一屏最多显示400题")); });
    onClick("tileFontHelpButton", [this] {
        m_contest.prompter().message(
            this, tr("注：仅需选择字体。所选择的字体前面不要带“@”，另：字号大小是自"
                     "动缩放的。"));
    });
    const std::pair<Picture, std::pair<const char *, const char *>> pictureButtons[] = {
        {Picture::Unanswered, {"unansweredPictureButton", "unansweredDeleteButton"}},
        {Picture::Answered, {"answeredPictureButton", "answeredDeleteButton"}},
        {Picture::Background, {"backgroundPictureButton", "backgroundDeleteButton"}},
    };
    for (const auto &[which, names] : pictureButtons) {
        const Picture w = which;
        onClick(names.first, [this, w] { choosePicture(w); });
        onClick(names.second, [this, w] { removePicture(w); });
    }
}

SettingsScreen::~SettingsScreen()
{
    delete m_ui;
}

void SettingsScreen::loadAll()
{
    Ui &ui = *m_ui;
    m_contest.random().reseed();
    m_contest.state().settingsLoading = SettingsLoading::Loading;
    // The width in twips taken as pixels: a generous reach for long questions.
    ui.questionList->setHorizontalExtent(ui.questionList->width() * 15 + 100);
    m_contest.setLoadingLabelVisible(true);

    const struct {
        const char16_t *file;
        Artwork builtin;
        QImage *picture;
        QLabel *preview;
    } pictures[] = {
        {u"image/未答题图.jpg", Artwork::UnansweredTile, &ui.unanswered, ui.unansweredPreview},
        {u"image/已答题图.jpg", Artwork::AnsweredTile, &ui.answered, ui.answeredPreview},
        {u"image/主背景图.jpg", Artwork::MainBackground, &ui.background, ui.backgroundPreview},
    };
    for (const auto &p : pictures) {
        QImage loaded = loadPictureByContent(m_contest.dir().path(QString::fromUtf16(p.file)));
        *p.picture = loaded.isNull() ? builtinPicture(p.builtin) : std::move(loaded);
        setPreview(p.preview, *p.picture);
    }

    // Read already when the screen comes after the settings were asked for: the fields
    // show what the show holds now, unsaved edits included.
    const bool loaded = m_contest.show().settingsLoaded();
    ShowSettings &model = m_contest.show().settingsToLoad();
    if (!loaded)
        model.load();
    bindFields(model);
    showReplacedFiles();
    m_contest.setLoadingLabelVisible(false);
    m_contest.state().settingsLoading = SettingsLoading::Loaded;
}

ShowSettings &SettingsScreen::model() const
{
    return m_contest.show().settingsToLoad();
}

int SettingsScreen::boardColumns() const
{
    return model().boardColumns();
}
int SettingsScreen::boardRows() const
{
    return model().boardRows();
}
int SettingsScreen::rangeStart() const
{
    return model().rangeStart();
}
int SettingsScreen::rangeEnd() const
{
    return model().rangeEnd();
}
int SettingsScreen::answerSeconds() const
{
    return model().answerSeconds();
}
int SettingsScreen::warningSeconds() const
{
    return model().warningSeconds();
}
bool SettingsScreen::countdownWarning() const
{
    return model().countdownWarning();
}
bool SettingsScreen::autoCountdown() const
{
    return model().autoCountdown();
}
bool SettingsScreen::keyboardBuzzIn() const
{
    return model().keyboardBuzzIn();
}
QFont SettingsScreen::questionFont() const
{
    return m_ui->questionFontHolder->font();
}
QColor SettingsScreen::questionFontColor() const
{
    return m_ui->questionFontHolder->palette().color(QPalette::WindowText);
}
QString SettingsScreen::bankSourcePath() const
{
    return model().bankSourcePath();
}
QString SettingsScreen::currentBankName() const
{
    return model().currentBankName();
}
QImage SettingsScreen::unansweredPicture() const
{
    return m_ui->unanswered;
}
QImage SettingsScreen::answeredPicture() const
{
    return m_ui->answered;
}
QImage SettingsScreen::backgroundPicture() const
{
    return m_ui->background;
}
QImage SettingsScreen::questionPagePicture() const
{
    if (m_ui->questionPage.isNull()) {
        m_ui->questionPage = ::questionPagePicture();
        m_ui->questionPagePreview->setPixmap(QPixmap::fromImage(m_ui->questionPage));
    }
    return m_ui->questionPage;
}

void SettingsScreen::bindFields(ShowSettings &model)
{
    Ui &ui = *m_ui;
    using N = ShowSettings::Number;
    using S = ShowSettings::Switch;
    using T = ShowSettings::Text;
    const std::pair<QLineEdit *, N> numbers[] = {
        {ui.columns, N::Columns},
        {ui.rows, N::Rows},
        {ui.rangeStart, N::RangeStart},
        {ui.rangeEnd, N::RangeEnd},
        {ui.answerSeconds, N::AnswerSeconds},
        {ui.warningSeconds, N::WarningSeconds},
    };
    const std::pair<QCheckBox *, S> switches[] = {
        {ui.countdownWarning, S::CountdownWarning},
        {ui.autoCountdown, S::AutoCountdown},
        {ui.keyboardBuzzIn, S::KeyboardBuzzIn},
    };
    const std::pair<QLineEdit *, T> texts[] = {
        {ui.bankSourcePath, T::BankSourcePath},
        {ui.currentBankName, T::CurrentBankName},
    };
    // The fields show the values; every edit goes to the settings at once.
    auto show = [this, &model, numbers, switches, texts] {
        for (const auto &[field, which] : numbers) {
            if (field->text() != model.numberText(which))
                field->setText(model.numberText(which));
        }
        for (const auto &[box, which] : switches)
            box->setChecked(model.isOn(which));
        for (const auto &[field, which] : texts) {
            if (field->text() != model.text(which))
                field->setText(model.text(which));
        }
        m_ui->questionFontHolder->setFont(::questionFont(model));
        QPalette palette = m_ui->questionFontHolder->palette();
        palette.setColor(QPalette::WindowText, ::questionFontColor(model));
        m_ui->questionFontHolder->setPalette(palette);
    };
    show();
    connect(&model, &ShowSettings::changed, this, show);
    for (const auto &[field, which] : numbers) {
        const N w = which;
        connect(field, &QLineEdit::textChanged, this,
                [&model, w](const QString &text) { model.setNumberText(w, text); });
    }
    for (const auto &[box, which] : switches) {
        const S w = which;
        connect(box, &QCheckBox::toggled, this, [&model, w](bool on) { model.setOn(w, on); });
    }
    for (const auto &[field, which] : texts) {
        const T w = which;
        connect(field, &QLineEdit::textChanged, this,
                [&model, w](const QString &text) { model.setText(w, text); });
    }
}

bool SettingsScreen::saveSettings()
{
    switch (model().save()) {
    case ShowSettings::SaveResult::TooManyTiles:
        m_contest.prompter().message(
            this, tr("参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。"));
        return false;
    case ShowSettings::SaveResult::BadRange:
        m_contest.prompter().message(this, tr("注：“题目范围”出错！保存设置没有成功！"));
        return false;
    case ShowSettings::SaveResult::WriteFailed:
        tellNotSaved();
        showReplacedFiles();
        return false;
    case ShowSettings::SaveResult::Saved:
        break;
    }
    showReplacedFiles();
    return true;
}

void SettingsScreen::tellNotSaved()
{
    // The values stay in use for this run, but the files do not have them: the host must
    // not take them as saved.
    m_contest.prompter().message(this,
                                 tr("设置没有保存：无法写入 data 文件夹（磁盘已满，或文件夹只读）。"
                                    "改动只在本次运行中有效。"));
}

void SettingsScreen::showReplacedFiles()
{
    const QStringList &files = model().replacedFiles();
    m_ui->replacedNote->setVisible(!files.isEmpty());
    m_ui->replacedNote->setText(
        files.isEmpty() ? QString()
                        : tr("这些设置文件的内容无效（空白、不是数值或超出范围），已改用默认值，"
                             "保存后才会写回：%1")
                              .arg(files.join(QStringLiteral("、"))));
}

bool SettingsScreen::writeSetting(const QString &file, const QString &value)
{
    return model().writeSetting(file, value);
}

bool SettingsScreen::chooseQuestionFont()
{
    const auto chosen = m_contest.prompter().chooseFont(
        this, Prompter::FontChoice{questionFont(), questionFontColor()}, true, true);
    if (!chosen)
        return false;
    FontFace face = model().questionFont();
    face.family = chosen->font.family();
    face.italic = chosen->font.italic();
    if (chosen->font.pointSizeF() > 0)
        face.pointSize = float(chosen->font.pointSizeF());
    face.bold = chosen->font.bold();
    model().setQuestionFont(face, colorValue(chosen->color));
    const bool saved = model().saveQuestionFont();
    if (!saved)
        tellNotSaved();
    showReplacedFiles();
    return saved;
}

bool SettingsScreen::chooseTileFont()
{
    return tileFontChooser ? tileFontChooser() : false;
}

namespace
{

struct PictureSlot {
    const char16_t *file; // in the picture folder
    Artwork builtin;
    const char *filterName; // shown translated
    const char16_t *patterns;
};

const PictureSlot &pictureSlot(SettingsScreen::Picture which)
{
    static const PictureSlot table[] = {
        {u"未答题图.jpg", Artwork::UnansweredTile,
         QT_TRANSLATE_NOOP("SettingsScreen", "图片文件*.jpg;*.bmp;*.gif"), u"*.jpg;*.bmp;*.gif"},
        {u"已答题图.jpg", Artwork::AnsweredTile,
         QT_TRANSLATE_NOOP("SettingsScreen", "图片文件*.jpg;*.bmp;*.gif"), u"*.jpg;*.bmp;*.gif"},
        {u"主背景图.jpg", Artwork::MainBackground,
         QT_TRANSLATE_NOOP("SettingsScreen", "图片文件*.jpg;*.bmp"), u"*.jpg;*.bmp"},
    };
    return table[int(which)];
}

} // namespace

void SettingsScreen::showPicture(Picture which, const QImage &picture)
{
    Ui &ui = *m_ui;
    QImage *held[] = {&ui.unanswered, &ui.answered, &ui.background};
    QLabel *previews[] = {ui.unansweredPreview, ui.answeredPreview, ui.backgroundPreview};
    *held[int(which)] = picture;
    setPreview(previews[int(which)], picture);
}

bool SettingsScreen::choosePicture(Picture which)
{
    const PictureSlot &entry = pictureSlot(which);
    Prompter &prompter = m_contest.prompter();
    const QString chosen = prompter.openFile(this, QString(), QString(),
                                             tr(entry.filterName) + QLatin1Char('|') +
                                                 QString::fromUtf16(entry.patterns));
    const QImage picture = chosen.isEmpty() ? QImage() : loadPictureByContent(chosen);
    bool ok = !picture.isNull();
    if (ok) {
        showPicture(which, picture);
        // The picture folder is spelled "Image" here; names are matched without case.
        ok = savePictureAsBmp(picture, m_contest.dir().path(QStringLiteral("Image/") +
                                                            QString::fromUtf16(entry.file)));
    }
    if (!ok)
        prompter.message(this, tr("图片格式无效（需RBG模式），或图片损坏！"));
    return ok;
}

void SettingsScreen::removePicture(Picture which)
{
    const PictureSlot &entry = pictureSlot(which);
    const QString file =
        m_contest.dir().path(QStringLiteral("image/") + QString::fromUtf16(entry.file));
    if (!QFileInfo::exists(file) || !QFile::remove(file))
        return;
    showPicture(which, builtinPicture(entry.builtin));
}

void SettingsScreen::closeEvent(QCloseEvent *event)
{
    // The fields are the settings store: the window goes away, the values stay.
    event->ignore();
    hide();
}
