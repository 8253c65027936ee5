// Win32 implementation of the library's user-facing pieces, used by the
// Windows build in place of the Qt one: a message box, a plain window that
// lists the active sheet, and the common file dialogs.
// windows.h first: the other Win32 headers build on it.
#include <windows.h>

#include <commdlg.h>

#include <string>
#include <vector>

#include "capi/cell_text.h"
#include "capi/ui.h"
#include "model/workbook.h"

namespace tabulix::capi
{
namespace
{

std::wstring wide(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring &w)
{
    if (w.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

const wchar_t kClassName[] = L"TForm2";

LRESULT CALLBACK formProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CLOSE) {
        ShowWindow(hwnd, SW_HIDE); // closing only hides, as the form is reused
        return 0;
    }
    if (msg == WM_SIZE) {
        HWND list = GetDlgItem(hwnd, 1);
        if (list)
            MoveWindow(list, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HINSTANCE moduleHandle()
{
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&formProc), &m);
    return m;
}

} // namespace

struct UiWindow {
    HWND form = nullptr;
    HWND list = nullptr;
};

bool uiMessageBox(std::string_view utf8)
{
    std::wstring text = wide(std::string(utf8));
    MessageBoxW(nullptr, text.c_str(), L"", MB_OK);
    return true;
}

UiWindow *uiShowWorkbook(UiWindow *existing, const Workbook *wb)
{
    UiWindow *w = existing ? existing : new UiWindow;
    if (!w->form || !IsWindow(w->form)) {
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = formProc;
            wc.hInstance = moduleHandle();
            wc.lpszClassName = kClassName;
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            registered = RegisterClassW(&wc) != 0;
        }
        RECT r{0, 0, 675, 384};
        DWORD style = WS_CAPTION | WS_SYSMENU | WS_POPUP | WS_DLGFRAME;
        AdjustWindowRect(&r, style, FALSE);
        w->form = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName,
                                  L"\x8BFB\x5199"
                                  L"excel\x6587\x4EF6\x7ED3\x679C",
                                  style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, moduleHandle(), nullptr);
        if (!w->form) {
            if (!existing)
                delete w;
            return nullptr;
        }
        w->list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL |
                                      LBS_NOINTEGRALHEIGHT | LBS_USETABSTOPS,
                                  0, 0, 675, 384, w->form, reinterpret_cast<HMENU>(1),
                                  moduleHandle(), nullptr);
        SendMessageW(w->list, WM_SETFONT,
                     reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    }
    SendMessageW(w->list, LB_RESETCONTENT, 0, 0);
    if (wb->activeSheet < wb->sheets.size()) {
        const Sheet &sh = wb->sheets[wb->activeSheet];
        // One line per row, cells separated by tabs; a listing, not an editor.
        uint32_t rows = std::min<uint32_t>(sh.rowCount, 10000);
        for (uint32_t r = 0; r < rows; ++r) {
            std::string line;
            for (uint32_t c = 0; c < sh.colCount; ++c) {
                if (c)
                    line += '\t';
                line += displayText(*wb, sh, c, r);
            }
            std::wstring wl = wide(line);
            SendMessageW(w->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wl.c_str()));
        }
    }
    ShowWindow(w->form, SW_SHOWNORMAL);
    SetForegroundWindow(w->form);
    return w;
}

void uiDestroyWindow(UiWindow *window)
{
    if (!window)
        return;
    if (window->form && IsWindow(window->form))
        DestroyWindow(window->form);
    delete window;
}

std::string uiFileDialog(const std::string &folder, const std::string &title,
                         const std::string &filter, const std::string &ext, bool open)
{
    // The filter's '|' separators become the NULs the dialog expects.
    std::wstring wfilter = wide(filter);
    for (wchar_t &ch : wfilter)
        if (ch == L'|')
            ch = L'\0';
    if (!wfilter.empty())
        wfilter.append(2, L'\0');
    std::wstring wfolder = wide(folder), wtitle = wide(title), wext = wide(ext);
    while (!wext.empty() && (wext[0] == L'.' || wext[0] == L'*'))
        wext.erase(0, 1);
    std::vector<wchar_t> file(32768, L'\0');

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = wfilter.empty() ? nullptr : wfilter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrInitialDir = wfolder.empty() ? nullptr : wfolder.c_str();
    ofn.lpstrTitle = wtitle.empty() ? nullptr : wtitle.c_str();
    ofn.lpstrDefExt = wext.empty() ? nullptr : wext.c_str();
    ofn.Flags =
        OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
        (open ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST : OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    BOOL ok = open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    return ok ? narrow(file.data()) : std::string();
}

} // namespace tabulix::capi
