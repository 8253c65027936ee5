#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// GB18030, the program's legacy Chinese code page, both ways. Qt converts it only when it
// is built with ICU; a Qt without ICU (the Windows build) goes through the system's own
// converter, code page 54936, which is GB18030 as well. Both replace what cannot be
// decoded and never fail as a whole.
QByteArray encodeGb18030(QStringView text);
QString decodeGb18030(QByteArrayView bytes);

// The Windows code page those go through when Qt has no codec: 54936, or 936 (GBK, the
// same bytes for every GBK character) on a system without GB18030, such as Wine 8.
// 0 when Qt converts itself.
int gb18030SystemCodePage();
