// The workbook loaded through the C interface held against its fixture's
// JSON, every getter of every listed cell; shared by the .xls and .xlsx
// fixture tests so both hold a workbook to the same expectations.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "capi_support.h"

namespace capitest
{

inline std::string jsonString(const QJsonValue &v)
{
    return v.toString().toStdString();
}

// Differences between the interface and the JSON, one line each (capped):
// counts, sheet names, merged blocks, sizes, cell texts and every style
// getter. After a save, a cell's text is its saved_text where the JSON gives
// one. A cell whose XF the JSON does not describe is a difference too.
inline std::vector<std::string> compareWithJson(const QJsonObject &doc, bool saved)
{
    std::vector<std::string> bad;
    auto mismatch = [&](const std::string &where, auto got, auto want) {
        if (bad.size() >= 20)
            return;
        std::ostringstream o;
        o << where << ": got " << got << ", want " << want;
        bad.push_back(o.str());
    };
    QJsonObject xfs = doc["xf"].toObject();
    QJsonArray sheets = doc["sheets"].toArray();
    if (GetSheetCount() != sheets.size())
        mismatch("sheet count", GetSheetCount(), sheets.size());
    for (int s = 0; s < sheets.size() && s < GetSheetCount(); ++s) {
        QJsonObject sh = sheets[s].toObject();
        SetActiveSheetIndex(s);
        std::string name = jsonString(sh["name"]);
        if (u8(GetSheetCaption(s)) != name)
            mismatch("sheet name", u8(GetSheetCaption(s)), name);
        if (GetRowCount(0) != sh["row_count"].toInt())
            mismatch(name + " rows", GetRowCount(0), sh["row_count"].toInt());
        if (GetColCount(0) != sh["col_count"].toInt())
            mismatch(name + " cols", GetColCount(0), sh["col_count"].toInt());
        for (const QJsonValue &m : sh["merged"].toArray()) {
            QJsonArray b = m.toArray();
            int c1 = b[0].toInt(), r1 = b[1].toInt(), c2 = b[2].toInt(), r2 = b[3].toInt();
            std::string got =
                std::to_string(GetCellEndCol(c1, r1)) + "," + std::to_string(GetCellEndRow(c1, r1));
            if (got != std::to_string(c2) + "," + std::to_string(r2))
                mismatch(name + " merge at " + std::to_string(c1) + "," + std::to_string(r1), got,
                         std::to_string(c2) + "," + std::to_string(r2));
        }
        for (const QJsonValue &w : sh["col_widths"].toArray()) {
            QJsonArray a = w.toArray();
            for (int c = a[0].toInt(); c <= std::min(a[1].toInt(), 255); ++c)
                if (GetColWidth(c) != a[2].toInt())
                    mismatch(name + " width " + std::to_string(c), GetColWidth(c), a[2].toInt());
        }
        for (const QJsonValue &h : sh["row_heights"].toArray()) {
            QJsonArray a = h.toArray();
            for (int r = a[0].toInt(); r <= a[1].toInt(); ++r)
                if (GetRowHeight(r) != a[2].toInt())
                    mismatch(name + " height " + std::to_string(r), GetRowHeight(r), a[2].toInt());
        }
        for (const QJsonValue &cv : sh["cells"].toArray()) {
            QJsonObject cell = cv.toObject();
            int c = cell["c"].toInt(), r = cell["r"].toInt();
            std::string at = name + "!" + std::to_string(c) + "," + std::to_string(r);
            std::string text = u8(GetCellText(c, r));
            std::string want = jsonString(saved && cell.contains("saved_text") ? cell["saved_text"]
                                                                               : cell["text"]);
            if (text != want)
                mismatch(at + " text", "'" + text.substr(0, 80) + "'",
                         "'" + want.substr(0, 80) + "'");
            QJsonObject xf = xfs[QString::number(cell["xf"].toInt())].toObject();
            if (xf.isEmpty()) {
                mismatch(at + " xf", cell["xf"].toInt(), "an XF the JSON describes");
                continue;
            }
            QJsonObject font = xf["font"].toObject(), align = xf["align"].toObject();
            QJsonObject border = xf["border"].toObject(), fill = xf["fill"].toObject();
            struct Prop {
                const char *what;
                int got, want;
            };
            const Prop props[] = {
                {"size", GetFontSize(c, r), (font["height"].toInt() + 10) / 20},
                {"bold", GetBold(c, r), font["bold"].toBool()},
                {"italic", GetItalic(c, r), font["italic"].toBool()},
                {"underline", GetUnderline(c, r), font["underline"].toInt() != 0},
                {"strike", GetStrikeOut(c, r), font["strike"].toBool()},
                {"font colour", GetFontColor(c, r), font["color"].toInt()},
                {"charset", GetCharset(c, r), font["charset"].toInt()},
                {"h", GetHorzTextAlign(c, r), align["h"].toInt()},
                {"v", GetVertTextAlign(c, r), align["v"].toInt()},
                {"wrap", GetWordBreak(c, r), align["wrap"].toBool()},
                {"left", GetLeftBorder(c, r), border["left"].toArray()[0].toInt()},
                {"top", GetTopBorder(c, r), border["top"].toArray()[0].toInt()},
                {"right", GetRightBorder(c, r), border["right"].toArray()[0].toInt()},
                {"bottom", GetBottomBorder(c, r), border["bottom"].toArray()[0].toInt()},
                {"left colour", GetLeftColor(c, r), border["left"].toArray()[1].toInt()},
                {"top colour", GetTopColor(c, r), border["top"].toArray()[1].toInt()},
                {"right colour", GetRightColor(c, r), border["right"].toArray()[1].toInt()},
                {"bottom colour", GetBottomColor(c, r), border["bottom"].toArray()[1].toInt()},
                {"fill", GetFillStyle(c, r), fill["style"].toInt()},
                {"fill fg", GetForegroundColor(c, r), fill["fg"].toInt()},
                {"fill bg", GetBackgroundColor(c, r), fill["bg"].toInt()},
            };
            for (const Prop &p : props)
                if (p.got != p.want)
                    mismatch(at + " " + p.what, p.got, p.want);
            if (u8(GetFontName(c, r)) != jsonString(font["name"]))
                mismatch(at + " font", u8(GetFontName(c, r)), jsonString(font["name"]));
        }
    }
    return bad;
}

// The JSON beside a fixture (same name, .json); use in
// ASSERT_NO_FATAL_FAILURE.
inline void readFixtureJson(const std::filesystem::path &fixture, QJsonObject &doc)
{
    QFile json(
        QString::fromStdString(std::filesystem::path(fixture).replace_extension(".json").string()));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << json.fileName().toStdString();
    doc = QJsonDocument::fromJson(json.readAll()).object();
    ASSERT_FALSE(doc.isEmpty());
}

// Each difference from the JSON as a failure of the running test.
inline void expectAsJson(const QJsonObject &doc, bool saved)
{
    for (const std::string &d : compareWithJson(doc, saved))
        ADD_FAILURE() << (saved ? "saved: " : "loaded: ") << d;
}

} // namespace capitest
