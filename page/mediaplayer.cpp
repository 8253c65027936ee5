#include "page/mediaplayer.h"

#include <algorithm>

#include <QAudio>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

MediaPlayer::~MediaPlayer() = default;

namespace
{

// The area of the player on the page: the video when the medium has one; for a sound
// alone, a dark panel with a note and a line that fills as the sound plays, so the room
// sees that something is playing.
class MediaView : public QWidget
{
public:
    MediaView()
    {
        setObjectName(QStringLiteral("mediaView"));
        setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
        video = new QVideoWidget(this);
        video->setObjectName(QStringLiteral("mediaVideo"));
        video->setAspectRatioMode(Qt::KeepAspectRatio);
        video->setFocusPolicy(Qt::NoFocus);
        video->setAttribute(Qt::WA_TransparentForMouseEvents);
        video->hide();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(video);
        player = new QMediaPlayer(this);
        audio = new QAudioOutput(player);
        player->setAudioOutput(audio);
        player->setVideoOutput(video);
        connect(player, &QMediaPlayer::hasVideoChanged, video, &QWidget::setVisible);
        connect(player, &QMediaPlayer::positionChanged, this, [this] { update(); });
        connect(player, &QMediaPlayer::playbackStateChanged, this, [this] { update(); });
    }

    QVideoWidget *video;
    QMediaPlayer *player;
    QAudioOutput *audio;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(12, 16, 40));
        if (player->hasVideo())
            return;
        // A pair of beamed notes, drawn in proportion to the area.
        const double s = std::min(width(), height()) / 4.0;
        const QPointF c = rect().center();
        const QColor ink(250, 220, 60);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        const QPointF head1(c.x() - 0.7 * s, c.y() + 0.8 * s),
            head2(c.x() + 0.7 * s, c.y() + 0.6 * s);
        for (const QPointF &h : {head1, head2}) {
            p.save();
            p.translate(h);
            p.rotate(-20);
            p.drawEllipse(QPointF(0, 0), 0.38 * s, 0.27 * s);
            p.restore();
        }
        const double stem = 0.09 * s;
        const double x1 = head1.x() + 0.3 * s, x2 = head2.x() + 0.3 * s;
        const double top1 = c.y() - 1.2 * s, top2 = c.y() - 1.4 * s;
        p.drawRect(QRectF(x1 - stem, top1, stem, head1.y() - top1));
        p.drawRect(QRectF(x2 - stem, top2 + 0.1 * s, stem, head2.y() - top2 - 0.1 * s));
        QPainterPath beam;
        beam.moveTo(x1 - stem, top1);
        beam.lineTo(x2, top2);
        beam.lineTo(x2, top2 + 0.3 * s);
        beam.lineTo(x1 - stem, top1 + 0.3 * s);
        beam.closeSubpath();
        p.drawPath(beam);

        // How far the sound has played.
        const qint64 duration = player->duration();
        const int barH = std::max(4, height() / 60);
        const QRectF track(width() * 0.1, height() - 3 * barH, width() * 0.8, barH);
        p.setBrush(QColor(70, 76, 110));
        p.drawRoundedRect(track, barH / 2.0, barH / 2.0);
        if (duration > 0) {
            const double done = std::clamp(double(player->position()) / double(duration), 0.0, 1.0);
            QRectF played = track;
            played.setWidth(track.width() * done);
            p.setBrush(ink);
            p.drawRoundedRect(played, barH / 2.0, barH / 2.0);
        }
    }
};

class QtMediaPlayer : public MediaPlayer
{
public:
    QtMediaPlayer() : m_view(new MediaView) { setVolume(50); }

    ~QtMediaPlayer() override
    {
        if (!m_view)
            return;
        m_view->player->stop();
        // A view never embedded is still ours.
        if (!m_view->parent())
            delete m_view.data();
    }

    void setSource(const QString &path) override
    {
        if (m_view)
            m_view->player->setSource(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    }
    void play() override
    {
        if (m_view)
            m_view->player->play();
    }
    void pause() override
    {
        if (m_view)
            m_view->player->pause();
    }
    void stop() override
    {
        if (m_view)
            m_view->player->stop();
    }
    void setVolume(int volume) override
    {
        m_volume = std::clamp(volume, 0, 100);
        if (m_view)
            m_view->audio->setVolume(float(QAudio::convertVolume(
                m_volume / 100.0, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale)));
    }
    int volume() const override { return m_volume; }
    State state() const override
    {
        if (!m_view)
            return State::Stopped;
        switch (m_view->player->playbackState()) {
        case QMediaPlayer::PlayingState:
            return State::Playing;
        case QMediaPlayer::PausedState:
            return State::Paused;
        default:
            return State::Stopped;
        }
    }
    QWidget *display() override { return m_view; }

private:
    QPointer<MediaView> m_view;
    int m_volume = 50;
};

} // namespace

std::unique_ptr<MediaPlayer> makeQtMediaPlayer()
{
    return std::make_unique<QtMediaPlayer>();
}
