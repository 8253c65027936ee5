#pragma once

#include "show/report.h"

#include <QByteArray>
#include <QString>

#include <vector>

class Contest;
class QWidget;

// The contest report as files: one HTML page, a CSV table for spreadsheets (UTF-8 with a
// byte-order mark, which Excel needs to read it as UTF-8) or that page as an A4 PDF.
QString reportHtml(const std::vector<ShowReport> &reports);
QByteArray reportCsv(const std::vector<ShowReport> &reports);
// By the file's extension (.html, .htm, .csv, .pdf); false when it is none of those or the
// file cannot be written, with the reason (Chinese) in *error.
bool writeReportFile(const std::vector<ShowReport> &reports, const QString &file,
                     QString *error = nullptr);

// `quizmara --report FILE [--show N | --all]`: the last show unless told otherwise.
// Exit 0, or 2 when the journal cannot be read, the extension is unknown or the file
// cannot be written (the reason on standard error).
int runReportCommand(const QString &installRoot, const QString &file, const QString &show,
                     bool all);

// "比赛报告" in the main menu: the running show's report as a PDF in the install folder,
// opened for the host; the host is told when there is no journal to read or the file
// cannot be written.
void writeCurrentShowReport(Contest &contest, QWidget *parent);

// An HTML page printed on A4 pages to a PDF, Chinese text in 宋体 (mapped to the installed
// CJK faces); false when nothing was written.
bool printHtmlToPdf(const QString &html, const QString &file, const QString &title, double marginMm,
                    int points);
