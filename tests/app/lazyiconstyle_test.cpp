/*
 * Checks LazyIconStyle against a plain style created from the application's own style name. A
 * table of icon, size and mode drives one loop: for each row both styles are asked for the icon
 * with the same menu bar, and the answers are compared as reported sizes, as a pixmap, as painted
 * output and through a copied icon.
 */
#include "app/lazyiconstyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <memory>

// The menu bar's overflow arrow, read late, is the picture the style itself gives, at every
// size and state a button asks for; every other standard icon is the style's own.
TEST(LazyIconStyle, OverflowArrowAndOtherIconsAreTheStylesOwn)
{
    LazyIconStyle lazy;
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QApplication::style()->name()));
    // create() returns null for a key it does not know; the assert ends the test before the loop
    // uses the pointer.
    ASSERT_TRUE(plain);
    QMenuBar bar;
    struct Case {
        QStyle::StandardPixmap icon;
        QSize size;
        QIcon::Mode mode;
    };
    const Case cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, {16, 16}, QIcon::Normal},
        {QStyle::SP_ToolBarHorizontalExtensionButton, {32, 32}, QIcon::Normal},
        {QStyle::SP_ToolBarHorizontalExtensionButton, {24, 24}, QIcon::Disabled},
        {QStyle::SP_ToolBarHorizontalExtensionButton, {16, 16}, QIcon::Active},
        {QStyle::SP_ToolBarVerticalExtensionButton, {16, 16}, QIcon::Normal},
        {QStyle::SP_DialogOkButton, {32, 32}, QIcon::Normal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.icon));
        const QIcon late = lazy.standardIcon(c.icon, nullptr, &bar);
        const QIcon own = plain->standardIcon(c.icon, nullptr, &bar);
        // Two null icons would agree in the comparisons below and prove nothing, so the reference
        // must be a real one.
        ASSERT_FALSE(own.isNull());
        EXPECT_FALSE(late.isNull());
        EXPECT_EQ(late.actualSize(c.size, c.mode), own.actualSize(c.size, c.mode));
        EXPECT_EQ(late.availableSizes(c.mode), own.availableSizes(c.mode));
        const QImage got = late.pixmap(c.size, c.mode).toImage();
        const QImage want = own.pixmap(c.size, c.mode).toImage();
        ASSERT_FALSE(want.isNull());
        // Images of different formats compare unequal whatever they show, so both sides go to one
        // format first.
        EXPECT_EQ(got.convertToFormat(QImage::Format_ARGB32),
                  want.convertToFormat(QImage::Format_ARGB32));
        // Painted, as the button paints it.
        QImage paintedLate(c.size, QImage::Format_ARGB32_Premultiplied);
        QImage paintedOwn(c.size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels; without the fill, areas the icon leaves untouched
        // could differ by chance.
        paintedLate.fill(Qt::transparent);
        paintedOwn.fill(Qt::transparent);
        {
            QPainter p(&paintedLate);
            late.paint(&p, QRect(QPoint(), c.size), Qt::AlignCenter, c.mode);
        }
        {
            QPainter p(&paintedOwn);
            own.paint(&p, QRect(QPoint(), c.size), Qt::AlignCenter, c.mode);
        }
        EXPECT_EQ(paintedLate, paintedOwn);
        // A copy made before the first use draws the same.
        const QIcon copy = lazy.standardIcon(c.icon, nullptr, &bar);
        // A fresh icon is asked for because late has already been drawn above; this one is copied
        // while still unused.
        const QIcon copied = copy;
        EXPECT_EQ(copied.pixmap(c.size, c.mode).toImage().convertToFormat(QImage::Format_ARGB32),
                  want.convertToFormat(QImage::Format_ARGB32));
    }
}
