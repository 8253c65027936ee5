#pragma once

#include <QImage>
#include <QWidget>

// "文字题：题目模版样式：" (Form4): shows how a bank is laid out, with three pictures and
// four notes. It has no behaviour of its own.
class TemplateHelpScreen : public QWidget
{
    Q_OBJECT
public:
    explicit TemplateHelpScreen(QWidget *owner = nullptr);
};

// The pictures, drawn here so the program carries no screenshots: the template sheet
// (a title row and one example row per question kind) and the two save-as dialogs, one
// with the Excel 97-2003 workbook type chosen, one with TAB-separated text.
QImage templateSheetPicture();
enum class SaveAsType { Workbook97, TabText };
QImage saveAsDialogPicture(SaveAsType type);
