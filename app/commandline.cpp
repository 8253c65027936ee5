#include "app/commandline.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace
{

bool addedByQt(const QCommandLineOption &option)
{
    return option.names().contains(QLatin1String("help")) ||
           option.names().contains(QLatin1String("version"));
}

// Running text for troff: a backslash is its escape character, and a line that starts with
// a dot or an apostrophe would be read as a request. The dashes of option names become
// \- so that they print as the minus sign a reader can type.
QString manText(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    static const QRegularExpression optionDashes(QStringLiteral("(^|[\\s(/,])(--?)(?=[A-Za-z])"));
    QString out;
    qsizetype from = 0;
    for (auto it = optionDashes.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart(2) - from);
        out += m.capturedLength(2) == 2 ? QLatin1String("\\-\\-") : QLatin1String("\\-");
        from = m.capturedEnd(2);
    }
    out += QStringView(text).mid(from);
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QLatin1String("\\&"));
    return out;
}

QString manName(const QString &name)
{
    QString dashed = name;
    dashed.replace(QLatin1Char('-'), QLatin1String("\\-"));
    return (name.size() == 1 ? QLatin1String("\\fB\\-") : QLatin1String("\\fB\\-\\-")) + dashed +
           QLatin1String("\\fR");
}

QString manItem(const QStringList &names, const QString &valueName, const QString &description)
{
    QStringList shown;
    for (const QString &name : names)
        shown.append(manName(name));
    QString head = shown.join(QLatin1String(", "));
    if (!valueName.isEmpty())
        head += QLatin1String(" \\fI") + manText(valueName) + QLatin1String("\\fR");
    return QLatin1String(".TP\n") + head + QLatin1Char('\n') + manText(description) +
           QLatin1Char('\n');
}

} // namespace

void addOptionTable(QCommandLineParser &parser, const QList<OptionSection> &table)
{
    for (const OptionSection &section : table)
        for (const QCommandLineOption &option : section.options)
            if (!addedByQt(option))
                parser.addOption(option);
}

QString manPageOptions(const QList<OptionSection> &table)
{
    QString out;
    for (const OptionSection &section : table) {
        if (!section.title.isEmpty())
            out += QLatin1String(".SS ") + manText(section.title) + QLatin1Char('\n');
        for (const QCommandLineOption &option : section.options) {
            if (option.flags() & QCommandLineOption::HiddenFromHelp)
                continue;
            out += manItem(option.names(), option.valueName(), option.description());
            if (option.names().contains(QLatin1String("help")))
                out += manItem({QStringLiteral("help-all")}, QString(),
                               QStringLiteral("The help with Qt's own options too (-platform, "
                                              "-style, -reverse and the others)."));
        }
    }
    return out;
}
