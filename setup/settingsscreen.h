#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <functional>

class Contest;
class ShowSettings;
class QCheckBox;
class QLabel;
class QLineEdit;

// The settings screen ("参数设置 | 文字题库加载"). Its fields show the show's settings and
// write every edit to them at once, saved or not. Created hidden once per run, when the
// settings are first asked for (it loads them); closing it only hides it.
class SettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsScreen(Contest &contest, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // Settings as the fields hold them now (saved or not).
    int boardColumns() const;      // Text6
    int boardRows() const;         // Text7
    int rangeStart() const;        // Text11
    int rangeEnd() const;          // Text13
    int answerSeconds() const;     // Text8
    int warningSeconds() const;    // Text9
    bool countdownWarning() const; // Check1
    bool autoCountdown() const;    // Check2
    bool keyboardBuzzIn() const;   // Check3
    QFont questionFont() const;    // the hidden holder label Label18
    QColor questionFontColor() const;
    QString bankSourcePath() const;  // Text12
    QString currentBankName() const; // Text14

    QImage unansweredPicture() const;   // Image2
    QImage answeredPicture() const;     // Image1
    QImage backgroundPicture() const;   // Image3
    QImage questionPagePicture() const; // Image4 (built in)

    // Validates the contest parameters and writes their nine settings files.
    // False when a check refused (with its message) or a write failed (silently).
    bool saveSettings();

    // Replaces the whole content of data/<file> by the value; false when it fails.
    // Tells the host that settings could not be written (disk full, read-only folder).
    void tellNotSaved();
    bool writeSetting(const QString &file, const QString &value);

    // "字体字号": the question font and colour from the font dialog, written to the five
    // question-font files. False when cancelled or a write failed.
    bool chooseQuestionFont();
    // "选择": the tile caption face, italic and bold for every tile, written to their
    // files; the board is then laid out and the caption size fitted again. The board
    // does it, through `tileFontChooser`.
    bool chooseTileFont();
    std::function<bool()> tileFontChooser;

    // The three pictures the host can replace.
    enum class Picture { Unanswered, Answered, Background };
    // "未答题图", "已答题图", "主背景图": a picture from the file dialog, stored as a
    // bitmap under its ".jpg" name. False (after the message) when cancelled, unreadable
    // or not saved; a picture already loaded stays in use.
    bool choosePicture(Picture which);
    // "删": the picture's file deleted and the built-in picture back in use; nothing when
    // there is no file.
    void removePicture(Picture which);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The note that names the settings files read as their defaults.
    void showReplacedFiles();
    void loadAll();
    void bindFields(ShowSettings &model);
    ShowSettings &model() const;
    void showPicture(Picture which, const QImage &picture);

    struct Ui;
    Contest &m_contest;
    Ui *m_ui;
};
