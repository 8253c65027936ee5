#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Every dialog the program shows goes through here, so that screens can be driven
// offscreen by a scripted fake.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // Where a dialog asked for over `parent` opens instead: while the host has a console of
    // their own, every dialog opens over it, never on the audience's screen.
    std::function<QWidget *(QWidget *parent)> dialogParent;
    QWidget *dialogParentFor(QWidget *parent) const
    {
        return dialogParent ? dialogParent(parent) : parent;
    }

    // A plain message box with an OK button.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // A question with OK and Cancel; true for OK. Cancel is the default button.
    virtual bool question(QWidget *parent, const QString &text) = 0;
    // The same with OK as the default button: for a question whose Cancel is the step that
    // throws something away.
    virtual bool questionOkDefault(QWidget *parent, const QString &text)
    {
        return question(parent, text);
    }
    // A file-open dialog. `filter` uses the Windows form "描述|*.jpg;*.bmp|描述2|*.*".
    // Returns the chosen path, or an empty text when cancelled.
    virtual QString openFile(QWidget *parent, const QString &title, const QString &folder,
                             const QString &filter) = 0;

    struct FontChoice {
        QFont font;
        QColor color;
    };
    // The font dialog pre-set to `initial`. `withEffects` offers the colour; `withSize`
    // offers the size. Nothing when cancelled.
    virtual std::optional<FontChoice> chooseFont(QWidget *parent, const FontChoice &initial,
                                                 bool withEffects, bool withSize) = 0;
};
