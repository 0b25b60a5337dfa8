// Pixel probes of `zhost gui --screenshot`: the built module in the project's host, drawn
// on the display and read back from the server.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Shot {
    cairo_surface_t* img = nullptr;
    int w = 0, h = 0;

    explicit Shot(const std::string& args) {
        static int n = 0;
        const std::string path = testing::TempDir() + "zv_shot_" + std::to_string(getpid()) + "_" +
                                 std::to_string(n++) + ".png";
        // Leaks are the in-process tests' business; the host program leaves
        // cairo's and fontconfig's process caches to the exit.
        const std::string cmd = "ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 " +
                                std::string(ZHOST_BIN) + " gui " + ZV_MODULE + " --screenshot " +
                                path + " --ticks 15 " + args + " >/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        img = cairo_image_surface_create_from_png(path.c_str());
        std::remove(path.c_str());
        if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
            ADD_FAILURE() << "no picture from " << cmd;
            return;
        }
        w = cairo_image_surface_get_width(img);
        h = cairo_image_surface_get_height(img);
    }
    ~Shot() { cairo_surface_destroy(img); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    Rgb at(double x, double y) const {
        const int xi = static_cast<int>(x), yi = static_cast<int>(y);
        if (xi < 0 || yi < 0 || xi >= w || yi >= h) return {-1, -1, -1};
        const unsigned char* row =
            cairo_image_surface_get_data(img) + yi * cairo_image_surface_get_stride(img);
        uint32_t px;
        std::memcpy(&px, row + 4 * xi, 4);
        return {int(px >> 16 & 255), int(px >> 8 & 255), int(px & 255)};
    }
    // Panel units and lower-area units to pixels, as the editor lays itself out.
    double pu(double u) const { return u * w / 1600; }
    double lx(double u) const { return u * w / 1200; }
    double ly(double u) const { return 240.0 * w / 1600 + lx(u); }
};

bool near(Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

#define EXPECT_COLOUR(got, want, tol) EXPECT_TRUE(near(got, want, tol)) << got << " vs " << want

const Rgb LIT_LED{255, 75, 46}; // the LED under its own glow
const Rgb GREEN{92, 196, 106}, AMBER{242, 193, 78}, RED{255, 80, 64}, TRACK{35, 38, 43};
const Rgb CURVE{77, 163, 255}, BACKGROUND{10, 10, 10}, BAR{25, 27, 31}, PLOT{20, 22, 26};

bool unlitLed(Rgb c) {
    return c.r < 140 && c.g < 70 && c.b < 60 && c.r > c.g;
}

// Whether some pixel of the plot's grid column at lower-area x shows the current curve.
bool curveInColumn(const Shot& s, double x) {
    for (double y = s.ly(150 + 36); y <= s.ly(150 + 260); y += 1)
        if (near(s.at(s.lx(x), y), CURVE, 12)) return true;
    return false;
}

TEST(Screenshot, DefaultSizeWithFilterOne) {
    Shot s("--set 3=1");
    ASSERT_EQ(s.w, 1400);
    ASSERT_EQ(s.h, 735);
    EXPECT_COLOUR(s.at(s.pu(920), s.pu(112)), LIT_LED, 4);
    EXPECT_TRUE(unlitLed(s.at(s.pu(1000), s.pu(112)))) << s.at(s.pu(1000), s.pu(112));
    EXPECT_TRUE(unlitLed(s.at(s.pu(1080), s.pu(112)))); // slope off
    // The generated signal drives both stages gently: short green bars on their tracks.
    EXPECT_COLOUR(s.at(s.lx(162), s.ly(74)), GREEN, 2);
    EXPECT_COLOUR(s.at(s.lx(162), s.ly(104)), GREEN, 2);
    EXPECT_COLOUR(s.at(s.lx(455), s.ly(74)), TRACK, 2);
    EXPECT_TRUE(curveInColumn(s, 300));
    EXPECT_TRUE(curveInColumn(s, 1000));
    EXPECT_COLOUR(s.at(s.lx(700), s.ly(140)), BAR, 2);
}

TEST(Screenshot, NoFilterLeavesEveryLedDark) {
    Shot s("--set 3=0 --set 4=1");
    for (double x : {920, 1000, 1080}) EXPECT_TRUE(unlitLed(s.at(s.pu(x), s.pu(112)))) << x;
}

TEST(Screenshot, MeterColoursFollowTheDrive) {
    struct Case {
        const char* args;
        Rgb row0, row1;
    };
    const Case cases[] = {
        {"--set 7=5", AMBER, AMBER},          // about 80 % and 60 % of the rail
        {"--set 7=10 --set 1=6", RED, AMBER}, // the first stage at its clamp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Shot s(c.args);
        EXPECT_COLOUR(s.at(s.lx(162), s.ly(74)), c.row0, 2);
        EXPECT_COLOUR(s.at(s.lx(162), s.ly(104)), c.row1, 2);
    }
}

// A host may size the editor against the aspect rule: everything follows the width.
TEST(Screenshot, SizeSetWithoutTheAspectRule) {
    Shot s("--size 1000x700 --set 3=1");
    ASSERT_EQ(s.w, 1000);
    ASSERT_EQ(s.h, 700);
    EXPECT_COLOUR(s.at(575, 70), LIT_LED, 4); // (920, 112) panel units at 0.625
    EXPECT_COLOUR(s.at(500, 151), BAR, 2);    // the lower area begins at row 150
    EXPECT_COLOUR(s.at(100, 520), PLOT, 2);   // and ends at row 525
    for (int y : {526, 600, 699})
        for (int x : {0, 500, 999}) EXPECT_COLOUR(s.at(x, y), BACKGROUND, 0) << x << ", " << y;
    EXPECT_TRUE(curveInColumn(s, 600));
}

} // namespace
