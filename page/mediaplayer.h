#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// The player of an audio-video question, embedded in the question page. Its own controls
// never show: the host drives it from the page. A medium that cannot be played stays
// silent; the player reports no errors.
class MediaPlayer
{
public:
    enum class State { Stopped, Playing, Paused };

    virtual ~MediaPlayer();

    // The medium, by its file path; loading it does not start it.
    virtual void setSource(const QString &path) = 0;
    virtual void play() = 0; // resumes a paused medium, starts a stopped one
    virtual void pause() = 0;
    virtual void stop() = 0; // back to the beginning
    // 0 (silent) to 100 (full), as the host perceives loudness.
    virtual void setVolume(int volume) = 0;
    virtual int volume() const = 0;
    virtual State state() const = 0;
    // Where the picture of a video shows, stretched to its area keeping its proportions;
    // made without a parent, for the page to embed. Null when there is nothing to show.
    virtual QWidget *display() = 0;
};

using MediaPlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;

// The player over Qt Multimedia (the system's decoders: wav, mp3, avi, mpeg and more).
std::unique_ptr<MediaPlayer> makeQtMediaPlayer();
