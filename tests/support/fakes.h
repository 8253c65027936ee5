#pragma once

#include "common/prompter.h"
#include "common/seams.h"
#include "stage/contest.h"

#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

// Records every text shown and answers from queues (OK when the queue is empty).
class ScriptedPrompter : public Prompter {
public:
    void message(QWidget *parent, const QString &text) override
    {
        messages.append(text);
        parents.append(dialogParentFor(parent));
    }
    bool question(QWidget *, const QString &text) override;
    bool questionOkDefault(QWidget *parent, const QString &text) override
    {
        okDefaults.append(questions.size());
        return question(parent, text);
    }
    QString openFile(QWidget *, const QString &title, const QString &folder,
                     const QString &filter) override;
    std::optional<FontChoice> chooseFont(QWidget *, const FontChoice &initial, bool withEffects,
                                         bool withSize) override;

    QStringList messages;   // message boxes
    QList<QWidget *> parents; // where each message box and question opened
    QStringList questions;  // OK/Cancel questions
    QList<qsizetype> okDefaults; // which of them had OK as the default button
    QStringList fileFilters; // filters of the file dialogs shown
    std::deque<bool> answers;
    std::deque<QString> files;
    std::deque<std::optional<FontChoice>> fonts;
    std::optional<FontChoice> lastFontInitial;
};

class ManualClock : public Clock {
public:
    double now() const override { return t; }
    double t = 1000.0;
};

class SeededRandom : public Random {
public:
    explicit SeededRandom(std::uint32_t seed = 1) : m_state(seed) {}
    double next() override;
    void reseed() override { ++reseeds; }
    int reseeds = 0;

private:
    std::uint64_t m_state;
};

class RecordingShell : public Shell {
public:
    bool openDocument(const QString &path) override { documents.append(path); return result; }
    bool openFolder(const QString &path) override { folders.append(path); return result; }
    bool openUrl(const QString &url) override { urls.append(url); return result; }
    QStringList documents, folders, urls;
    bool result = true;
};

class RecordingWavePlayer : public WavePlayer {
public:
    struct Call {
        QString file; // the file name only; "" for stop()
        bool looped;
    };
    void play(const QString &path, bool looped) override;
    void stop() override { calls.push_back({QString(), false}); }
    std::vector<Call> calls;
    // File names played, in order.
    QStringList played() const;
};

// The plain seams of a show built without a Contest (the model alone).
struct ShowFakes {
    Show::Seams seams() { return {clock, random, shell, wave}; }
    ManualClock clock;
    SeededRandom random;
    RecordingShell shell;
    RecordingWavePlayer wave;
};

// A throw-away install folder with the standard folders, and a Contest over it with fakes.
class TestInstall {
public:
    TestInstall();
    QString root() const { return m_dir.path(); }
    QString path(const QString &rel) const { return m_dir.filePath(rel); }
    void writeFile(const QString &rel, const QByteArray &bytes) const;
    QByteArray readFile(const QString &rel) const;
    bool exists(const QString &rel) const;

    // The Contest over this folder, made on first use.
    Contest &contest();
    // Ends the current Contest and starts a fresh one over the same folder (a restart).
    Contest &restartContest();

    ScriptedPrompter prompter;
    ManualClock clock;
    SeededRandom random;
    RecordingShell shell;
    RecordingWavePlayer wave;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Contest> m_contest;
};
