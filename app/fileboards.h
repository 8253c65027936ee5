#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

enum class MarkerKind;

class Contest;
class MainScreen;
class QuestionPage;

// The three kinds of file questions: files the host drops into a folder below the
// install folder, each shown as a large button in a centred column.
enum class FileKind { Picture, Media, Custom };

// The picture board (图片题, bitmaps), the audio-video board (音视频题) and the custom board
// (自定义题, any document opened in its own program), their tile clicks and help messages.
// A used question is remembered by a marker file beside it; its tile is disabled.
class FileBoards : public QObject
{
    Q_OBJECT
public:
    // Made once by the main screen: connects the menus and the tiles.
    FileBoards(Contest &contest, MainScreen &main);
    static FileBoards &of(Contest &contest);

    // Lists the kind's folder afresh and shows its board (menus, KindPicker, resize).
    void showBoard(FileKind kind);
    // Tile k (from 1) of the kind's board.
    void tileClicked(FileKind kind, int k);
    // The menu help of the kind, in a message box.
    void showHelp(FileKind kind);
    static QString helpText(FileKind kind);

    // Opens a document with the program the system has for it (through the shell).
    void shellDoc(const QString &path);
    // Nothing on this system opens the document: the host is told what to install.
    void reportNoProgram(const QString &path);

    // The page the last picture or audio-video click opened, while it exists.
    QuestionPage *lastPage() const;

    // The pause after each tile that vanishes while the text board goes (ms).
    int dissolvePauseMs = 2;

private:
    // Marks a file question used; a marker that cannot be written is reported once.
    void markUsed(MarkerKind kind, const QString &caption);
    void openPictureQuestion(int k);
    void openMediaQuestion(int k);
    void openCustomQuestion(int k);
    QuestionPage *freshPage();

    Contest &m_contest;
    MainScreen &m_main;
    QPointer<QuestionPage> m_page;
};
