// A numeric locale whose decimal separator is a comma, as hosts in much of Europe set it.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace comma {

// Sets LC_NUMERIC to an installed comma locale or, when none is installed, to de_DE
// compiled by localedef into the temporary directory (once; the first process to finish
// publishes it by renaming). False when neither works.
inline bool set() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) return true;
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / "zv-comma-locale";
    std::error_code ec;
    if (!fs::exists(dir / "de_DE.UTF-8", ec)) {
        const fs::path tmp = dir.string() + "." + std::to_string(getpid());
        fs::create_directories(tmp, ec);
        const std::string cmd = "localedef -c -i de_DE -f UTF-8 '" +
                                (tmp / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) fs::rename(tmp, dir, ec);
        fs::remove_all(tmp, ec);
    }
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

// Sets the comma locale for a test's lifetime, then "C" again.
struct Scope {
    bool ok = set();
    ~Scope() { std::setlocale(LC_NUMERIC, "C"); }
};

} // namespace comma
