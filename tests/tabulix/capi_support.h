// Helpers for tests that drive the library through its C interface.
#pragma once

#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tabulix.h"

namespace capitest
{

inline std::string convert(const char *to, const char *from, std::string_view in)
{
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 4 + 8, '\0');
    char *ip = const_cast<char *>(in.data());
    size_t il = in.size();
    char *op = out.data();
    size_t ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// The C interface speaks GB18030; tests write their texts in UTF-8.
inline std::string gb(std::string_view utf8)
{
    return convert("GB18030", "UTF-8", utf8);
}
inline std::string u8(const char *gbText)
{
    return gbText ? convert("UTF-8", "GB18030", gbText) : "<null>";
}

inline std::filesystem::path fixtures()
{
    const char *dir = std::getenv("TABULIX_FIXTURES");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(TABULIX_FIXTURES_DIR);
}
inline std::string fixture(const std::string &name)
{
    return (fixtures() / "xls" / name).string();
}
inline std::string badFixture(const std::string &name)
{
    return (fixtures() / "bad" / name).string();
}

// A fresh folder for files a test writes.
inline std::filesystem::path scratchDir(const std::string &name)
{
    auto dir = std::filesystem::temp_directory_path() /
               ("tabulix-test-" + std::to_string(::getpid())) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace capitest
