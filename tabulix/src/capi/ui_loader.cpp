// The library's user-facing pieces on Linux: forwarded to the Qt module
// (libtabulix_qtui.so beside libtabulix.so), which is loaded the first time a
// window is needed. Reading and writing workbooks never loads Qt, which keeps
// the library's start-up cost and memory small for headless hosts. Without
// the module nothing can be shown: messages go to standard error, showObject
// fails and the dialog returns the empty text.
#include <dlfcn.h>

#include <string>

#include "capi/ui.h"

namespace tabulix::capi
{
namespace
{

const UiTable *table()
{
    static const UiTable *loaded = []() -> const UiTable * {
        std::string path = "libtabulix_qtui.so";
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&uiMessageBox), &info) && info.dli_fname) {
            std::string self = info.dli_fname;
            size_t slash = self.rfind('/');
            if (slash != std::string::npos)
                path = self.substr(0, slash + 1) + path;
        }
        // Never closed: Qt cannot be unloaded safely once it has run.
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            module = dlopen("libtabulix_qtui.so", RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return nullptr;
        using Entry = const UiTable *(*)();
        auto entry = reinterpret_cast<Entry>(dlsym(module, "tabulix_ui_table"));
        const UiTable *t = entry ? entry() : nullptr;
        return t && t->version == kUiTableVersion ? t : nullptr;
    }();
    return loaded;
}

} // namespace

bool uiMessageBox(std::string_view utf8)
{
    const UiTable *t = table();
    return t && t->messageBox(utf8);
}

UiWindow *uiShowWorkbook(UiWindow *existing, const Workbook *wb)
{
    const UiTable *t = table();
    return t ? t->showWorkbook(existing, wb) : nullptr;
}

void uiDestroyWindow(UiWindow *window)
{
    // A window exists only if the module made it, so the table is there.
    if (const UiTable *t = window ? table() : nullptr)
        t->destroyWindow(window);
}

std::string uiFileDialog(const std::string &folder, const std::string &title,
                         const std::string &filter, const std::string &ext, bool open)
{
    const UiTable *t = table();
    std::string chosen;
    if (t)
        t->fileDialog(folder, title, filter, ext, open, &chosen);
    return chosen;
}

} // namespace tabulix::capi
