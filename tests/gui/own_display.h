// An X server of the test's own, for a screen the shared display does not have (another
// depth): Xvfb on a display number it picks itself, so that tests running alongside never
// share it, waited for, and ended with the object. DISPLAY names it meanwhile, for the
// host's connection and the plug-in's alike.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

struct OwnDisplay {
    pid_t pid = -1;
    std::string name;                // ":N" once the server accepts connections, else empty
    std::optional<std::string> prev; // DISPLAY before, to set back

    explicit OwnDisplay(const std::string& screen) {
        int ready[2];
        if (pipe(ready) != 0) {
            ADD_FAILURE() << "no pipe for Xvfb";
            return;
        }
        const std::string fd = std::to_string(ready[1]);
        pid = fork();
        if (pid == 0) {
            // The server goes with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            execlp("Xvfb", "Xvfb", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                   "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        if (pid < 0) {
            close(ready[0]);
            ADD_FAILURE() << "cannot start Xvfb";
            return;
        }
        // The server writes its display number once it listens.
        constexpr auto BOUND = std::chrono::seconds(20);
        const auto end = std::chrono::steady_clock::now() + BOUND;
        std::string number;
        char c = 0;
        pollfd p{ready[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 ||
                read(ready[0], &c, 1) != 1)
                break;
            number += c;
        }
        close(ready[0]);
        if (number.find('\n') == std::string::npos) {
            ADD_FAILURE() << "Xvfb with a screen of " << screen << " reported no display within "
                          << BOUND.count() << " s";
            return;
        }
        name = ":" + number.substr(0, number.find('\n'));
        if (const char* d = std::getenv("DISPLAY")) prev = d;
        setenv("DISPLAY", name.c_str(), 1);
    }

    ~OwnDisplay() {
        if (!name.empty()) {
            if (prev)
                setenv("DISPLAY", prev->c_str(), 1);
            else
                unsetenv("DISPLAY");
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
};
