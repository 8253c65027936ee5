#pragma once

#include <QWidget>

class Contest;
class LotDrawing;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

// The lot-drawing window ("Form5", "抽签"): renders the show's lot drawing (the bounds,
// the result's font size, the sound box and the number on one huge button) and turns the
// host's clicks and typing into calls on it. Each opening starts from the design state and
// the saved settings.
class LotDrawScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LotDrawScreen(Contest &contest, QWidget *parent = nullptr);
    ~LotDrawScreen() override;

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
    void render();
    // Shows the model's text in a field the host has just typed into, when its rule
    // changed it.
    void syncField(QLineEdit *field, const QString &text);

    Contest &m_contest;
    LotDrawing &m_lots;
    QLineEdit *m_text1 = nullptr; // largest number
    QLineEdit *m_text2 = nullptr; // font size of the result
    QLineEdit *m_text3 = nullptr; // smallest number
    QCheckBox *m_check1 = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QTimer *m_timer1 = nullptr;
};
