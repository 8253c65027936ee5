#include "phone/qrcode.h"

#include <qrencode.h>

QrModules qrModules(const QByteArray &text)
{
    QrModules out;
    QRcode *code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return out;
    out.size = code->width;
    out.dark.resize(size_t(code->width) * size_t(code->width));
    for (size_t i = 0; i < out.dark.size(); ++i)
        out.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return out;
}
