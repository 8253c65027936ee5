#pragma once

#include <QString>

#include <functional>
#include <optional>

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
