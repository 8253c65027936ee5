#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Every dialog the program shows goes through here, so that screens can be driven
// offscreen by a scripted fake.
class Prompter {
public:
    virtual ~Prompter() = default;

    // A plain message box with an OK button.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool question(QWidget *parent, const QString &text) = 0;
    // A file-open dialog. `filter` uses the Windows form "描述|*.jpg;*.bmp|描述2|*.*".
    // Returns the chosen path, or an empty text when cancelled.
    virtual QString openFile(QWidget *parent, const QString &title, const QString &folder,
                             const QString &filter) = 0;

    struct FontChoice {
        QFont font;
        QColor color;
    };
    // The font dialog pre-set to `initial`. `withEffects` offers the colour; `withSize`
    // offers the size. Nothing when cancelled.
    virtual std::optional<FontChoice> chooseFont(QWidget *parent, const FontChoice &initial,
                                                 bool withEffects, bool withSize) = 0;
};

// Monotonic seconds for countdowns and the buzz-in count: never jumps at midnight.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// Uniform numbers in [0, 1) for the random pick, the dissolve and lot drawing.
class Random {
public:
    virtual ~Random() = default;
    virtual double next() = 0;
    // Seed again from the time of day.
    virtual void reseed() = 0;
};

// The desktop: documents, folders and web addresses open in the programs the system
// has for them. No command line is ever built from a name.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens a document with its associated program, without blocking the window. False
    // when it is known at once that nothing can open it; when that is only found out
    // later (no program associated with the type), `noProgram` is called with the path.
    // No choice of program is ever offered: it would appear on the audience's screen.
    virtual bool openDocument(const QString &path) = 0;
    std::function<void(const QString &path)> noProgram;
    virtual bool openFolder(const QString &path) = 0;
    virtual bool openUrl(const QString &url) = 0;
};

// Asynchronous playback of wave files: once or looped; a new sound replaces the one
// that is sounding. A file that cannot be played stays silent.
class WavePlayer {
public:
    virtual ~WavePlayer() = default;
    virtual void play(const QString &path, bool looped) = 0;
    virtual void stop() = 0;
};

// Turns a Windows dialog filter ("图片文件*.jpg;*.bmp|*.jpg;*.bmp") into Qt name filters
// ("图片文件*.jpg;*.bmp (*.jpg *.bmp)").
QString windowsFilterToQt(const QString &filter);
