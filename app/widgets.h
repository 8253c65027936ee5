#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

// A tile or list button: its picture stretched over the whole button and its caption
// centred on top, outlined so it reads on any picture.
class TileButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TileButton(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    QSize sizeHint() const override { return {120, 90}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QPixmap m_scaled; // the picture at the button's current size
};

// One of the main screen's button arrays: 406 elements, element 0 the design-time
// template that is never shown. Elements 1 to 405 are copies of the template made when
// first used (a hidden element and one not yet made look the same), which keeps start-up
// fast.
class ButtonArray {
public:
    static constexpr int Size = 406;

    ButtonArray(QWidget *parent, const QString &name, const QString &designCaption);

    TileButton *at(int index);             // makes the element when needed
    TileButton *existing(int index) const; // nullptr when not made yet
    TileButton *templateButton() const { return m_elements[0]; }
    const QString &name() const { return m_name; }

    // Hides elements first..last that exist.
    void hideRange(int first, int last);
    // True when element 1 exists and is not hidden: the view this array belongs to shows.
    bool firstShowing() const;
    // Applies the font to the template and every made element up to `last`.
    void setFont(const QFont &font, int last = Size - 1);

    // Called with every element made from now on (connects its click).
    std::function<void(int, TileButton *)> onCreate;

private:
    QWidget *m_parent;
    QString m_name;
    std::array<TileButton *, Size> m_elements{};
};

// A picture that reports a released mouse button: the KindPicker's four buttons.
class PictureButton : public QWidget {
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    // Draws the picture afresh at the button's size instead of stretching it.
    void setRenderer(std::function<QImage(const QSize &)> renderer);

signals:
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    QPixmap m_scaled;
    std::function<QImage(const QSize &)> m_renderer;
    QImage m_drawn; // the renderer's picture at the current size
};
