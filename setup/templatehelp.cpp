#include "setup/templatehelp.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{

const QColor kGridLine(0xd4, 0xd4, 0xd4);
const QColor kHeaderFill(0xe9, 0xed, 0xf2);
const QColor kHeaderText(0x44, 0x4c, 0x56);
const QColor kText(0x1e, 0x1e, 0x1e);
const QColor kAccent(0x21, 0x73, 0x46); // the spreadsheet's green
const QColor kSelection(0xcc, 0xe8, 0xff);

QFont uiFont(int pixelSize, bool bold = false)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

void drawCellText(QPainter &p, const QRect &cell, const QString &text, Qt::Alignment align)
{
    p.drawText(cell.adjusted(6, 0, -6, 0), int(align | Qt::AlignVCenter), text);
}

// A small window frame with a title bar; returns the client rectangle.
QRect drawWindowFrame(QPainter &p, const QRect &outer, const QString &title)
{
    p.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), 1));
    p.setBrush(QColor(0xf3, 0xf3, 0xf3));
    p.drawRect(outer.adjusted(0, 0, -1, -1));
    const QRect bar(outer.left() + 1, outer.top() + 1, outer.width() - 2, 34);
    p.fillRect(bar, Qt::white);
    p.setPen(kText);
    p.setFont(uiFont(15));
    p.drawText(bar.adjusted(14, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
    // Close box.
    const QRect close(bar.right() - 46, bar.top(), 46, bar.height());
    p.setPen(QPen(kText, 1.4));
    const QPoint c = close.center();
    p.drawLine(c + QPoint(-6, -6), c + QPoint(6, 6));
    p.drawLine(c + QPoint(-6, 6), c + QPoint(6, -6));
    return QRect(outer.left() + 1, bar.bottom() + 1, outer.width() - 2,
                 outer.bottom() - bar.bottom() - 1);
}

void drawField(QPainter &p, const QRect &r, const QString &text, bool dropDown)
{
    p.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 1));
    p.setBrush(Qt::white);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(kText);
    p.setFont(uiFont(14));
    p.drawText(r.adjusted(8, 0, -30, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (dropDown) {
        const QPoint c(r.right() - 14, r.center().y());
        QPainterPath arrow;
        arrow.moveTo(c + QPoint(-5, -2));
        arrow.lineTo(c + QPoint(5, -2));
        arrow.lineTo(c + QPoint(0, 4));
        arrow.closeSubpath();
        p.fillPath(arrow, kText);
    }
}

void drawButton(QPainter &p, const QRect &r, const QString &text, bool primary)
{
    p.setPen(QPen(primary ? QColor(0x00, 0x67, 0xc0) : QColor(0xa0, 0xa0, 0xa0), 1));
    p.setBrush(primary ? QColor(0x00, 0x78, 0xd4) : QColor(0xfd, 0xfd, 0xfd));
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(primary ? Qt::white : kText);
    p.setFont(uiFont(14));
    p.drawText(r, Qt::AlignCenter, text);
}

void drawFolderIcon(QPainter &p, const QPoint &at)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xb9, 0x3c));
    p.drawRoundedRect(QRect(at.x(), at.y() + 2, 18, 13), 2, 2);
    p.setBrush(QColor(0xf5, 0xcf, 0x5e));
    p.drawRoundedRect(QRect(at.x(), at.y() + 5, 18, 10), 2, 2);
}

} // namespace

QImage templateSheetPicture()
{
    const QStringList header = {
        TemplateHelpScreen::tr("选项A"),   TemplateHelpScreen::tr("选项B"),
        TemplateHelpScreen::tr("选项C"),   TemplateHelpScreen::tr("选项D"),
        TemplateHelpScreen::tr("选项E"),   TemplateHelpScreen::tr("正确答案"),
        TemplateHelpScreen::tr("题目内容")};
    const QList<QStringList> rows = {
        header,
        // Single choice: lettered options, one letter.
        {TemplateHelpScreen::tr("A、北京"), TemplateHelpScreen::tr("B、上海"),
         TemplateHelpScreen::tr("C、广州"), TemplateHelpScreen::tr("D、南京"), QString(),
         QStringLiteral("A"), TemplateHelpScreen::tr("中华人民共和国的首都是哪座城市？")},
        // Fill-in: no options, the answer word, a blank of underscores.
        {QString(), QString(), QString(), QString(), QString(), TemplateHelpScreen::tr("长江"),
         TemplateHelpScreen::tr("中国最长的河流是________。")},
        // True or false: two options.
        {TemplateHelpScreen::tr("A、对"), TemplateHelpScreen::tr("B、错"), QString(), QString(),
         QString(), QStringLiteral("A"), TemplateHelpScreen::tr("地球是太阳系中的一颗行星。")},
        // Multiple choice: two letters.
        {TemplateHelpScreen::tr("A、氧气"), TemplateHelpScreen::tr("B、氮气"),
         TemplateHelpScreen::tr("C、黄金"), TemplateHelpScreen::tr("D、铁矿"), QString(),
         QStringLiteral("A、B"), TemplateHelpScreen::tr("下列哪些是空气的主要成分？")},
    };
    const int widths[7] = {92, 92, 92, 92, 70, 88, 330};
    const int rowHeader = 40, colHeader = 26, rowHeight = 30;
    int gridWidth = rowHeader;
    for (int w : widths)
        gridWidth += w;
    const int formulaBar = 30;
    const QSize size(gridWidth + 2, formulaBar + colHeader + rowHeight * 7 + 2);

    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Formula bar: the cell name box and the content of A1.
    p.fillRect(QRect(0, 0, size.width(), formulaBar), QColor(0xf7, 0xf7, 0xf7));
    p.setPen(kGridLine);
    p.drawLine(0, formulaBar - 1, size.width(), formulaBar - 1);
    drawField(p, QRect(4, 4, 70, formulaBar - 8), QStringLiteral("A1"), false);
    p.setPen(kHeaderText);
    p.setFont(uiFont(13, true));
    p.drawText(QRect(84, 0, 30, formulaBar), Qt::AlignCenter, QStringLiteral("fx"));
    drawField(p, QRect(118, 4, size.width() - 122, formulaBar - 8), header[0], false);

    const int top = formulaBar;
    // Column letters and row numbers.
    p.fillRect(QRect(0, top, size.width(), colHeader), kHeaderFill);
    p.fillRect(QRect(0, top, rowHeader, colHeader + rowHeight * 7), kHeaderFill);
    p.setFont(uiFont(13));
    int x = rowHeader;
    for (int c = 0; c < 7; ++c) {
        const QRect cell(x, top, widths[c], colHeader);
        p.setPen(c == 0 ? kAccent : kHeaderText);
        p.drawText(cell, Qt::AlignCenter, QString(QChar(u'A' + c)));
        x += widths[c];
    }
    for (int r = 0; r < 7; ++r) {
        const QRect cell(0, top + colHeader + r * rowHeight, rowHeader, rowHeight);
        p.setPen(r == 0 ? kAccent : kHeaderText);
        p.drawText(cell, Qt::AlignCenter, QString::number(r + 1));
    }
    // Grid.
    p.setPen(QPen(kGridLine, 1));
    x = rowHeader;
    for (int c = 0; c <= 7; ++c) {
        p.drawLine(x, top, x, size.height());
        if (c < 7)
            x += widths[c];
    }
    for (int r = 0; r <= 7; ++r) {
        const int y = top + colHeader + r * rowHeight;
        p.drawLine(0, y, size.width(), y);
    }
    p.drawLine(0, top, 0, size.height());
    // Cells.
    for (int r = 0; r < rows.size(); ++r) {
        x = rowHeader;
        const int y = top + colHeader + r * rowHeight;
        for (int c = 0; c < 7; ++c) {
            const QRect cell(x, y, widths[c], rowHeight);
            if (r == 0)
                p.fillRect(cell.adjusted(1, 1, 0, 0), QColor(0xfd, 0xf3, 0xd6));
            p.setPen(c == 5 && r > 0 ? QColor(0xc0, 0x1f, 0x1f) : kText);
            p.setFont(uiFont(14, r == 0));
            drawCellText(p, cell, rows[r][c], c == 5 ? Qt::AlignHCenter : Qt::AlignLeft);
            x += widths[c];
        }
    }
    // The selected cell A1.
    p.setPen(QPen(kAccent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(rowHeader, top + colHeader, widths[0], rowHeight));
    return img;
}

QImage saveAsDialogPicture(SaveAsType type)
{
    const bool workbook = type == SaveAsType::Workbook97;
    const QSize size(760, 560);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xe6, 0xe6, 0xe6));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect client = drawWindowFrame(p, img.rect(), TemplateHelpScreen::tr("另存为"));

    // Address bar.
    drawField(p, QRect(client.left() + 12, client.top() + 10, client.width() - 24, 28),
              TemplateHelpScreen::tr("此电脑  >  文档  >  竞赛题库"), false);
    // Folder pane and file list.
    const QRect pane(client.left() + 12, client.top() + 48, 170, 196);
    const QRect list(pane.right() + 8, pane.top(), client.right() - pane.right() - 20,
                     pane.height());
    p.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 1));
    p.setBrush(Qt::white);
    p.drawRect(pane);
    p.drawRect(list);
    p.setFont(uiFont(14));
    const QStringList places = {TemplateHelpScreen::tr("桌面"), TemplateHelpScreen::tr("文档"),
                                TemplateHelpScreen::tr("下载"), TemplateHelpScreen::tr("此电脑")};
    for (int i = 0; i < places.size(); ++i) {
        const int y = pane.top() + 12 + i * 30;
        if (i == 1)
            p.fillRect(QRect(pane.left() + 1, y - 4, pane.width() - 2, 28), kSelection);
        drawFolderIcon(p, QPoint(pane.left() + 12, y));
        p.setPen(kText);
        p.drawText(QRect(pane.left() + 38, y - 4, 120, 28), Qt::AlignVCenter, places[i]);
    }
    p.setPen(kHeaderText);
    p.drawText(QRect(list.left() + 34, list.top() + 4, 200, 24), Qt::AlignVCenter,
               TemplateHelpScreen::tr("名称"));
    p.setPen(QColor(0xe0, 0xe0, 0xe0));
    p.drawLine(list.left() + 1, list.top() + 30, list.right() - 1, list.top() + 30);
    const QStringList folders = {TemplateHelpScreen::tr("初赛"), TemplateHelpScreen::tr("复赛"),
                                 TemplateHelpScreen::tr("决赛")};
    for (int i = 0; i < folders.size(); ++i) {
        const int y = list.top() + 42 + i * 30;
        drawFolderIcon(p, QPoint(list.left() + 10, y));
        p.setPen(kText);
        p.drawText(QRect(list.left() + 36, y - 4, 300, 28), Qt::AlignVCenter, folders[i]);
    }

    // File name and type.
    const int labelX = client.left() + 12;
    const int fieldX = labelX + 110;
    const int fieldW = client.right() - fieldX - 12;
    int y = pane.bottom() + 14;
    p.setPen(kText);
    p.setFont(uiFont(14));
    p.drawText(QRect(labelX, y, 106, 28), Qt::AlignVCenter | Qt::AlignRight,
               TemplateHelpScreen::tr("文件名(N)："));
    drawField(p, QRect(fieldX, y, fieldW, 28),
              workbook ? TemplateHelpScreen::tr("题库.xls") : TemplateHelpScreen::tr("题库.txt"),
              true);
    y += 38;
    p.setPen(kText);
    p.setFont(uiFont(14));
    p.drawText(QRect(labelX, y, 106, 28), Qt::AlignVCenter | Qt::AlignRight,
               TemplateHelpScreen::tr("保存类型(T)："));
    const QString chosen = workbook ? TemplateHelpScreen::tr("Excel 97-2003 工作簿(*.xls)")
                                    : TemplateHelpScreen::tr("文本文件(制表符分隔)(*.txt)");
    drawField(p, QRect(fieldX, y, fieldW, 28), chosen, true);

    // The open type list, with the type to choose highlighted.
    const QStringList types = {TemplateHelpScreen::tr("Excel 工作簿(*.xlsx)"),
                               TemplateHelpScreen::tr("Excel 启用宏的工作簿(*.xlsm)"),
                               TemplateHelpScreen::tr("Excel 97-2003 工作簿(*.xls)"),
                               TemplateHelpScreen::tr("文本文件(制表符分隔)(*.txt)"),
                               TemplateHelpScreen::tr("Unicode 文本(*.txt)"),
                               TemplateHelpScreen::tr("CSV (逗号分隔)(*.csv)")};
    const int itemH = 24;
    const QRect drop(fieldX, y + 28, fieldW, itemH * int(types.size()) + 4);
    // The buttons sit below the open list.
    drawButton(p, QRect(client.right() - 200, client.bottom() - 40, 88, 30),
               TemplateHelpScreen::tr("保存(S)"), true);
    drawButton(p, QRect(client.right() - 102, client.bottom() - 40, 88, 30),
               TemplateHelpScreen::tr("取消"), false);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.setBrush(Qt::white);
    p.drawRect(drop.adjusted(0, 0, -1, -1));
    p.setFont(uiFont(14));
    for (int i = 0; i < types.size(); ++i) {
        const QRect item(drop.left() + 2, drop.top() + 2 + i * itemH, drop.width() - 4, itemH);
        if (types[i] == chosen) {
            p.fillRect(item, QColor(0x00, 0x78, 0xd4));
            p.setPen(Qt::white);
        } else {
            p.setPen(kText);
        }
        p.drawText(item.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, types[i]);
    }
    return img;
}

TemplateHelpScreen::TemplateHelpScreen(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(tr("文字题：题目模版样式："));

    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setSpacing(10);
    auto picture = [content, box](const QImage &image, const char *name) {
        auto *l = new QLabel(content);
        l->setObjectName(QLatin1String(name));
        l->setPixmap(QPixmap::fromImage(image));
        l->setAlignment(Qt::AlignLeft);
        box->addWidget(l);
    };
    auto note = [content, box](const QString &text) {
        auto *l = new QLabel(text, content);
        l->setWordWrap(true);
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * 1.15);
        l->setFont(f);
        box->addWidget(l);
    };
    picture(templateSheetPicture(), "templateSheet");
    note(tr("注1：上面这是模版截图"));
    note(tr("注2：题目有效列数是7列：A、B、C、D、E是选项内容，F列是正确答案，G列是题目内容"));
    note(tr("注3：题库XLS版本需是2003格式XLS，如不是打开另存一下即可，如下图："));
    picture(saveAsDialogPicture(SaveAsType::Workbook97), "saveAsWorkbook");
    note(tr("注4：如电脑没有安装office,需另存为以下格式再打开"));
    picture(saveAsDialogPicture(SaveAsType::TabText), "saveAsText");
    box->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    resize(content->sizeHint().width() + 40, 760);
}
