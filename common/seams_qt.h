#pragma once

#include "common/prompter.h"
#include "common/seams.h"

#include <QElapsedTimer>

#include <memory>
#include <random>

class QSoundEffect;

class QtPrompter : public Prompter {
public:
    void message(QWidget *parent, const QString &text) override;
    bool question(QWidget *parent, const QString &text) override;
    bool questionOkDefault(QWidget *parent, const QString &text) override;
    QString openFile(QWidget *parent, const QString &title, const QString &folder,
                     const QString &filter) override;
    std::optional<FontChoice> chooseFont(QWidget *parent, const FontChoice &initial,
                                         bool withEffects, bool withSize) override;
};

class SteadyClock : public Clock {
public:
    SteadyClock() { m_timer.start(); }
    double now() const override { return m_timer.nsecsElapsed() / 1e9; }

private:
    QElapsedTimer m_timer;
};

class TimeSeededRandom : public Random {
public:
    TimeSeededRandom() { reseed(); }
    double next() override;
    void reseed() override;

private:
    std::mt19937_64 m_engine;
};

class DesktopShell : public Shell {
public:
    bool openDocument(const QString &path) override;
    bool openFolder(const QString &path) override;
    bool openUrl(const QString &url) override;
};

// Wave cues through QSoundEffect; one instance at a time.
class QtWavePlayer : public WavePlayer {
public:
    QtWavePlayer();
    ~QtWavePlayer() override;
    void play(const QString &path, bool looped) override;
    void stop() override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};
