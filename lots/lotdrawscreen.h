#pragma once

#include <QWidget>

class Contest;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

// The lot-drawing window ("Form5", "抽签"): a number between two bounds changes fast on
// one huge button until the host clicks it again; the number showing then is the lot.
// The bounds, the result's font size and the sound box are kept in data/R1.txt,
// R2.txt, R3.txt and RC.txt.
class LotDrawScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LotDrawScreen(Contest &contest, QWidget *parent = nullptr);

    // The result button ("Command1"): starts the drawing, or stops it on the number showing.
    void startStop();
    // One tick of the drawing (every 30 ms while it runs).
    void drawTick();
    // Writes the four settings files; the first failing write ends the save.
    void saveSettings();

    bool isDrawing() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void loadSettings();
    void soundBoxClicked(bool ticked);

    Contest &m_contest;
    QLineEdit *m_text1 = nullptr; // largest number
    QLineEdit *m_text2 = nullptr; // font size of the result
    QLineEdit *m_text3 = nullptr; // smallest number
    QCheckBox *m_check1 = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QTimer *m_timer1 = nullptr;
};
