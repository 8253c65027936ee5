// make-demo DIR: lays out a complete demo install folder in DIR (banks, pictures, cues).
#include "common/fonts.h"
#include "sound/demoinstall.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo DIR\n");
        return 2;
    }
    // Only pictures are drawn: no window is ever shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installFontSubstitutions();

    const QString root = QString::fromLocal8Bit(argv[1]);
    const QStringList problems = makeDemoInstall(root);
    for (const QString &p : problems)
        std::fprintf(stderr, "make-demo: %s\n", qPrintable(p));
    if (!problems.isEmpty())
        return 1;
    std::printf("demo install folder ready: %s\n", qPrintable(root));
    return 0;
}
