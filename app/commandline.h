#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

// One group of the program's options. The groups in order are the option table: --help
// lists their options in that order, the manual page lists them group by group.
struct OptionSection {
    QString title; // empty for the first group, which has no heading
    QList<QCommandLineOption> options;
};

// Adds every option of the table to the parser, except Qt's own help and version
// options, which addHelpOption() and addVersionOption() have added already.
void addOptionTable(QCommandLineParser &parser, const QList<OptionSection> &table);

// The table as the body of the manual page's OPTIONS section (man macros, UTF-8).
// Qt's --help-all, which comes with --help, is listed after it.
QString manPageOptions(const QList<OptionSection> &table);
