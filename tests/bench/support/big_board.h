#pragma once
// The large text board the board benchmarks share: 400 questions on 20 x 20 tiles.

#include "app/mainscreen.h"
#include "app/textboard.h"
#include "common/textfile.h"
#include "setup/settingsscreen.h"
#include "stage/contest.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>

#include <utility>

namespace bench
{

// 400 long questions of five options, answer A, as 文字题/大题库.txt below `root`.
inline void writeBigBank(const QString &root)
{
    QString bank;
    for (int i = 1; i <= 400; ++i)
        bank += QStringLiteral("选项甲\t选项乙\t选项丙\t选项丁\t选项戊\tA\t第%"
                               "1个问题：下列哪一项说法是正确的？"
                               "请从五个选项中选出唯一正确的答案。\r\n")
                    .arg(i);
    writeFileAtomic(QDir(root).filePath(QStringLiteral("文字题/大题库.txt")),
                    encodeLegacyText(bank));
}

// The main screen shown at 1920 x 1080 with 大题库.txt picked on a 20 x 20 board (range 1 to
// 400), as the host sets it up.
inline void showBigBoard(Contest &contest)
{
    MainScreen &main = contest.mainScreen();
    main.resize(1920, 1080);
    main.show();
    SettingsScreen &s = contest.settings();
    const std::pair<const char *, const char *> fields[] = {
        {"Text6", "20"}, {"Text7", "20"}, {"Text11", "1"}, {"Text13", "400"}};
    for (const auto &[name, value] : fields)
        s.findChild<QLineEdit *>(QLatin1String(name))->setText(QLatin1String(value));
    TextBoard::of(contest).pickBank(QStringLiteral("大题库.txt"));
    QCoreApplication::processEvents();
}

} // namespace bench
