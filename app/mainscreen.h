#pragma once

#include "app/widgets.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <memory>

class Contest;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class LotDrawScreen;
class RollCallScreen;

// A folder listing with wildcard patterns, listed afresh on demand.
class FolderListing : public QObject {
    Q_OBJECT
public:
    FolderListing(QObject *parent, const QString &name, const QString &folder,
                  const QString &patterns);
    // Lists the folder again (below the install folder) and returns the file names.
    const QStringList &refresh(const class InstallDir &dir);
    const QStringList &files() const { return m_files; }
    const QString &folder() const { return m_folder; }
    const QString &patterns() const { return m_patterns; }

private:
    QString m_folder, m_patterns;
    QStringList m_files;
};

// The main screen ("Form3"): the audience's display. Paints the background over its
// client area and shows one view at a time: the KindPicker, the bank list or a board.
class MainScreen : public QMainWindow {
    Q_OBJECT
public:
    explicit MainScreen(Contest &contest);
    ~MainScreen() override;

    // Shows the window maximised; the start-up timer then opens the KindPicker.
    void startUp();
    // The delay of the start-up timer (500 ms); benchmarks set 0.
    void setStartupDelay(int ms);
    // The start-up timer's one tick: the open cue and the KindPicker.
    void startupTick();

    // Views.
    void showKindPicker();
    void kindPickerClicked(int picture);
    bool kindPickerShowing() const;

    // "English / 中文": keeps the other language for the next start and says so.
    void switchLanguage();
    // Adds the main menu's "载入示例题库", which copies the sample questions of `sampleFolder`
    // (an installed program's read-only demo/) into the install folder.
    void addSampleQuestionsItem(const QString &sampleFolder);
    // What that item does: copies every sample file the install folder lacks, never
    // replacing a host's file, and says what was added. Returns the relative paths added.
    QStringList loadSampleQuestions(const QString &sampleFolder);

    // Lists the text-bank folder again and updates the bank menu items.
    void fillBankMenu();

    void setLoadingLabelVisible(bool visible);

    // The host has confirmed the close question: the program is ending, nothing more is saved.
    bool closing() const { return m_closing; }
    // The close question; true when the host chose OK (the program then ends).
    bool requestClose();
    void openSite(const QString &address);

    // Client area in twips (15 twips per pixel).
    int scaleWidth() const;
    int scaleHeight() const;

    ButtonArray &textTiles() { return *m_command1; }
    ButtonArray &bankButtons() { return *m_command2; }
    ButtonArray &pictureTiles() { return *m_command6; }
    ButtonArray &mediaTiles() { return *m_command7; }
    ButtonArray &customTiles() { return *m_command8; }
    PictureButton *kindPicture(int i) const { return m_kind[i]; }
    QAction *bankMenuItem(int i) const { return i >= 0 && i < m_wuke.size() ? m_wuke[i] : nullptr; }
    int bankMenuItemCount() const { return int(m_wuke.size()); }
    QTimer *startupTimer() const { return m_timer1; }
    // The buzzer check, while it is open.
    RollCallScreen *rollCallScreen() const;

signals:
    // The start-up tick has run: the KindPicker shows.
    void startupFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public:
    // The host's background picture, null for the built-in one; read without making the
    // settings screen while it has not been made.
    QImage backgroundPicture();

private:
    void buildMenus();
    void restoreTileFont();
    void showSettingsScreen();
    void showLotDrawScreen();
    void showRollCall();
    void updateBackground();
    QString artworkCacheFolder() const;
    bool confirmClose();

    Contest &m_contest;
    QWidget *m_canvas = nullptr;
    // The host's background picture file as read at start, before the settings screen.
    QImage m_startBackground;
    bool m_startBackgroundRead = false;
    std::unique_ptr<ButtonArray> m_command1, m_command2, m_command6, m_command7, m_command8;
    PictureButton *m_kind[4] = {};
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr, *m_label3 = nullptr, *m_label4 = nullptr;
    FolderListing *m_file1 = nullptr, *m_file2 = nullptr, *m_file3 = nullptr, *m_file4 = nullptr;
    QListWidget *m_list1 = nullptr;
    QPushButton *m_command4 = nullptr, *m_command5 = nullptr, *m_command9 = nullptr,
                *m_command10 = nullptr;
    QTimer *m_timer1 = nullptr, *m_timer2 = nullptr;
    QMenu *m_bankMenu = nullptr;
    QMenu *m_mainMenu = nullptr;
    QAction *m_sampleAnchor = nullptr;
    QList<QAction *> m_wuke;
    QPointer<LotDrawScreen> m_lotDraw;
    QPointer<RollCallScreen> m_rollCall;
    bool m_closing = false;
};
