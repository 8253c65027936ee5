#pragma once

#include "common/installdir.h"
#include "common/seams.h"
#include "common/state.h"
#include "questions/questiontable.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class BoardState;
class BuzzerSetup;
class CuePlayer;
class Journal;
class LotDrawing;
class OpenQuestion;
class PhoneSettings;
class Scores;
class ShowSettings;

// What covers the audience's screen at the host's word: nothing, black, or the main
// background with the show's title only.
enum class Curtain { Open, Black, Hold };

// The show as it stands, apart from any window: the install folder, the seams to time,
// chance, the desktop and sound, the settings, and the program-wide state. Screens
// render it and turn the host's clicks and keys into calls on it.
class Show : public QObject
{
    Q_OBJECT
public:
    struct Seams {
        Clock &clock;
        Random &random;
        Shell &shell;
        WavePlayer &wave;
    };

    Show(const QString &installRoot, const Seams &seams);
    ~Show() override;

    InstallDir &dir() { return m_dir; }
    Clock &clock() { return m_seams.clock; }
    Random &random() { return m_seams.random; }
    Shell &shell() { return m_seams.shell; }
    WavePlayer &wave() { return m_seams.wave; }
    ContestState &state() { return m_state; }
    CuePlayer &cues() { return *m_cues; }
    // The text board's tiles.
    BoardState &board() { return *m_board; }
    // Which buzzer is which station, and the buzz-in's rules: read the first time asked.
    BuzzerSetup &buzzers();
    // The stations' scores (off unless the host turns them on).
    Scores &scores() { return *m_scores; }
    // Phone buzzers' settings (data/phone.txt), loaded the first time anything asks.
    PhoneSettings &phoneSettings();

    // The settings, loaded the first time anything asks (through `loadSettings`, which
    // the application points at the settings screen, made hidden and loaded once a run).
    ShowSettings &settings();
    bool settingsLoaded() const { return m_settingsAsked; }
    std::function<void()> loadSettings;
    // The settings object as it is, loaded or not (to listen to it).
    ShowSettings &settingsObject() { return *m_settings; }
    // For the one that loads them: the settings, counted as asked for from now on.
    ShowSettings &settingsToLoad();

    // A board click within the system's double-click time after the host closed a
    // question page is the second half of a double click on "关闭", not a choice of tile.
    void setDoubleClickSeconds(double seconds) { m_doubleClickSeconds = seconds; }
    bool pageJustClosed() const;

    // Used questions are marked in files beside them, silently. When a marker cannot be
    // written (a read-only or missing folder, a full disk) the host is told once per run
    // that used questions will not be remembered, and where.
    void markerWritten(bool written, const QString &markerPath);
    // The same notice before a board shows, when its folder already refuses new files.
    void checkMarkerFolder(const QString &folder);

    // The current bank's questions: the text bank picked from 文字题, or one opened in the
    // settings for a preview.
    const QuestionTable &bankTable() const { return m_bankTable; }
    void setBankTable(QuestionTable table);
    // Tile n (from 1) of the text board has a question behind it: its row lies in the
    // table and holds a question text.
    bool tileHasQuestion(int n);
    // The bank row tile n of the text board stands for: RangeStart + n - 2 (it may lie
    // outside the table).
    qint64 tileRow(int n);
    // What a click on tile n of the text board does once the board can take one: a used
    // tile only surprises, a tile without a question behind it is marked used and
    // surprises, any other opens the question of its bank row.
    enum class TileChoice { Used, NoQuestion, Open };
    TileChoice chooseTile(int n);

    // The journal recording this show, while it records.
    Journal *journal() const;
    void setJournal(Journal *journal);

    // The question open on the question page, while there is one. Its page registers it.
    OpenQuestion *openQuestion() const;
    void setOpenQuestion(OpenQuestion *question);

    // A bank was copied into 文字题.
    void bankAdded() { emit bankFolderChanged(); }

    // The host has confirmed the close question: the program is ending, nothing more is saved.
    bool closing() const { return m_closing; }
    void setClosing()
    {
        m_closing = true;
        emit ending();
    }

    // The host asks for the lot drawing (its key on a question page).
    void requestLotDraw() { emit lotDrawRequested(); }

    // The host has a console of their own; then B and H on the audience's windows black
    // their screen out or hold it on the background.
    bool presenterConsole() const { return m_presenterConsole; }
    void setPresenterConsole(bool on) { m_presenterConsole = on; }
    // The curtain over the audience's screen, asked for by the host; the stage lowers it
    // over every audience window.
    Curtain curtain() const { return m_curtain; }
    void setCurtain(Curtain curtain)
    {
        if (curtain == m_curtain)
            return;
        m_curtain = curtain;
        emit curtainChanged();
    }
    // The same key twice lifts it again.
    void toggleCurtain(Curtain curtain)
    {
        setCurtain(m_curtain == curtain ? Curtain::Open : curtain);
    }

    // The question page's stage look (data/stagelook.txt, 1: on): the question as large as
    // the page holds, the countdown large in its corner, the answer's letters highlighted.
    bool stageLook();
    void setStageLook(bool on, bool remember);

    // What the boards, the pick and the page report of what they did, for whoever listens
    // to the whole show (the journal). The board's command: "build", "rebuild", "reset",
    // "init-text", "init-picture", "init-media", "init-custom", "init-all". A tile's kind:
    // "text", "picture", "media", "custom".
    void noteBoard(const QString &command) { emit boardNoted(command); }
    void noteTileOpened(const QString &kind, int number, int row, const QString &question)
    {
        emit tileOpened(kind, number, row, question);
    }
    void notePick(int ticks, int tile) { emit pickNoted(ticks, tile); }
    void noteMedia(const QString &path, bool playing) { emit mediaNoted(path, playing); }
    // The lot drawing: its bounds and the last lot, with or without its window.
    LotDrawing &lots() { return *m_lots; }

    // Tells the host something, once, in a message on the host's window (the stage's tellHost).
    void tell(const QString &text) { emit notice(text); }

signals:
    // Something the host must be told, in a message box where the host is.
    void notice(const QString &text);
    void bankChanged();
    void bankFolderChanged();
    void lotDrawRequested();
    void curtainChanged();
    void questionOpened(OpenQuestion *question);
    void boardNoted(const QString &command);
    void tileOpened(const QString &kind, int number, int row, const QString &question);
    void pickNoted(int ticks, int tile);
    void mediaNoted(const QString &path, bool playing);
    // The host has confirmed the end of the program.
    void ending();

private:
    void reportMarkerFolder(const QString &folder);

    InstallDir m_dir;
    Seams m_seams;
    ContestState m_state;
    std::unique_ptr<CuePlayer> m_cues;
    std::unique_ptr<ShowSettings> m_settings;
    std::unique_ptr<BoardState> m_board;
    std::unique_ptr<LotDrawing> m_lots;
    std::unique_ptr<BuzzerSetup> m_buzzers;
    std::unique_ptr<PhoneSettings> m_phone;
    std::unique_ptr<Scores> m_scores;
    bool m_settingsAsked = false;
    double m_doubleClickSeconds = 0.4;
    bool m_markerFailureReported = false;
    bool m_closing = false;
    bool m_presenterConsole = false;
    Curtain m_curtain = Curtain::Open;
    std::optional<bool> m_stageLook;
    QuestionTable m_bankTable;
    QPointer<OpenQuestion> m_openQuestion;
    QPointer<Journal> m_journal;
};
