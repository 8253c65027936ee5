// The library's user-facing pieces: message box, the workbook window and the
// file dialog. One implementation per platform toolkit (Qt here, Win32 in the
// Windows cross-build); the rest of the library stays toolkit-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabulix
{
struct Workbook;
}

namespace tabulix::capi
{

struct UiWindow;

// Shows a modal message box with an OK button. False when no user interface
// is available (then the caller reports another way).
bool uiMessageBox(std::string_view utf8);

// Shows (or refreshes and raises) the window that lists the active sheet of
// wb, modeless. The window reads wb while it lives; uiDestroyWindow must be
// called before wb goes away. Null when no window can be shown.
UiWindow *uiShowWorkbook(UiWindow *existing, const Workbook *wb);
void uiDestroyWindow(UiWindow *window);

// The file dialog; filter in Windows form ("Text|*.txt;*.xls|All|*.*").
// Returns the chosen path in UTF-8, empty when cancelled or unavailable.
std::string uiFileDialog(const std::string &folder, const std::string &title,
                         const std::string &filter, const std::string &ext, bool open);

// The Qt pieces live in a module (libtabulix_qtui) loaded on first use; it
// hands the library this table. Same compiler and C++ library on both sides.
constexpr int kUiTableVersion = 1;
struct UiTable {
    int version;
    bool (*messageBox)(std::string_view utf8);
    UiWindow *(*showWorkbook)(UiWindow *existing, const Workbook *wb);
    void (*destroyWindow)(UiWindow *window);
    // False when no user interface is available; chosen is empty on cancel.
    bool (*fileDialog)(const std::string &folder, const std::string &title,
                       const std::string &filter, const std::string &ext, bool open,
                       std::string *chosen);
};

} // namespace tabulix::capi
