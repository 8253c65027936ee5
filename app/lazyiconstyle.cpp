#include "app/lazyiconstyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QStyleFactory>
#include <QWidget>

#include <optional>

namespace
{

// An icon that asks the style for the real one the first time it is used in any way.
class LazyIconEngine : public QIconEngine
{
public:
    LazyIconEngine(const QStyle *style, QStyle::StandardPixmap which,
                   QPointer<QWidget> widget)
        : m_style(style), m_which(which), m_widget(std::move(widget))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return real().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return real().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }
    QIconEngine *clone() const override
    {
        auto *copy = new LazyIconEngine(m_style, m_which, m_widget);
        copy->m_icon = m_icon;
        return copy;
    }
    // Asked when the button is laid out: the style's arrow is a built-in picture, so it is
    // not null until read and found to be.
    bool isNull() override { return m_icon && m_icon->isNull(); }

private:
    const QIcon &real()
    {
        if (!m_icon)
            m_icon = m_style->standardIcon(m_which, nullptr, m_widget.data());
        return *m_icon;
    }

    const QStyle *m_style;
    QStyle::StandardPixmap m_which;
    QPointer<QWidget> m_widget;
    std::optional<QIcon> m_icon;
};

} // namespace

LazyIconStyle::LazyIconStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
}

QIcon LazyIconStyle::standardIcon(StandardPixmap icon, const QStyleOption *option,
                                  const QWidget *widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton && !option)
        return QIcon(new LazyIconEngine(baseStyle(), icon, const_cast<QWidget *>(widget)));
    return QProxyStyle::standardIcon(icon, option, widget);
}
