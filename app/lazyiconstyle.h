#pragma once

#include <QProxyStyle>

// The application's style, with one change: the menu bar's overflow arrow, which every
// QMenuBar asks for when it is made, is read from its file only when it is first drawn.
// Reading it at once makes Qt load and ask every image-format plugin at start, for an
// arrow that shows only when the menus do not fit.
class LazyIconStyle : public QProxyStyle
{
public:
    // Over the style Qt would use (its own choice, -style or QT_STYLE_OVERRIDE).
    LazyIconStyle();
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
