#include "phone/qrcode.h"

#include <gtest/gtest.h>

// The three finder squares a reader looks for: a dark ring of 7, a light ring of 5 and a
// dark 3 by 3 centre, at three corners; the modules a square, 21 + 4 per version.
TEST(QrCode, HasItsFinderPatterns)
{
    for (const QByteArray text :
         {QByteArray("http://192.168.1.20:8765/?code=1234"),
          QByteArray("http://10.0.0.1:1/?code=0000"), QByteArray(300, 'x')}) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QrModules qr = qrModules(text);
        ASSERT_GE(qr.size, 21);
        EXPECT_EQ((qr.size - 21) % 4, 0);
        ASSERT_EQ(qr.dark.size(), size_t(qr.size) * size_t(qr.size));
        for (const auto &[ox, oy] :
             {std::pair{0, 0}, std::pair{qr.size - 7, 0}, std::pair{0, qr.size - 7}}) {
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 7; ++x) {
                    const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
                    EXPECT_EQ(qr.at(ox + x, oy + y), ring != 2)
                        << ox << "," << oy << " +" << x << "," << y;
                }
            }
        }
    }
    // Longer text, a larger code.
    EXPECT_LT(qrModules("http://10.0.0.1:1/").size, qrModules(QByteArray(300, 'x')).size);
}
