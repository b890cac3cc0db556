// The solver against an outside one: Debian's atlc (finite differences on a bitmap of the
// cross-section). The test draws the bitmap, runs atlc at two resolutions and compares Z0 with the
// resolution-extrapolated atlc figure (its error falls as 1 / pixels per unit).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "common/TempDir.h"
#include "fsvr/fem/FemFixture.h"

using namespace femtest;

namespace {

enum Colour : uint32_t {
    kAir = 0xffffff,       // vacuum
    kLive = 0xff0000,      // conductor at +1 V
    kGround = 0x00ff00,    // grounded conductor
    kDielectric = 0xd5a04d // given its permittivity with -d
};

// A 24-bit uncompressed bitmap; colour(x, y) with y = 0 the bottom row.
void WriteBitmap(const std::string& path, int w, int h,
                 const std::function<uint32_t(int, int)>& colour)
{
    const int row = (3 * w + 3) & ~3;
    const uint32_t data = static_cast<uint32_t>(row) * h;
    std::ofstream out(path, std::ios::binary);
    auto u16 = [&](uint16_t v) { out.put(char(v & 0xff)).put(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xffff)), u16(uint16_t(v >> 16)); };
    out << "BM";
    u32(54 + data), u32(0), u32(54);
    u32(40), u32(uint32_t(w)), u32(uint32_t(h)), u16(1), u16(24), u32(0), u32(data), u32(2835),
        u32(2835), u32(0), u32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            out.put(char(c & 0xff)).put(char((c >> 8) & 0xff)).put(char(c >> 16));
        }
        for (int p = 3 * w; p < row; ++p) out.put('\0');
    }
}

// atlc's Zo for the bitmap.
double AtlcZ0(const std::string& bitmap, double er)
{
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, "atlc -d d5a04d=%g -s -S '%s' 2>&1", er, bitmap.c_str());
    FILE* pipe = popen(cmd, "r");
    if (!pipe) return 0.0;
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) text += buf;
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << text;
    const std::size_t at = text.find("Zo=");
    EXPECT_NE(at, std::string::npos) << text;
    return at == std::string::npos ? 0.0 : std::stod(text.substr(at + 3));
}

}  // namespace

// Stripline b = 1 mm, W = b, t = 0.05 b, er 4, sides open (atlc's image edges act open too).
TEST(FemAtlc, StriplineImpedance)
{
    Section s;
    s.top = s.back = true;
    s.layers = {{1.0, 4.0, 0.0}};
    s.traces = {{-0.5, 0.475, 1.0, 0.05, 1}};
    FemRun run(s);
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(), 0);
    const double ours = 2.0 / (kC0 * run.C()[0] * 1e-10);  // homogeneous: sqrt(er) / (c C)

    orvtest::TempDir dir;
    double z[2];
    for (int k = 0; k < 2; ++k) {
        const int n = 100 << k, t = n / 20, w = 7 * n, h = n + 2;
        const int x0 = (w - n) / 2, z0 = 1 + (n - t) / 2;
        const std::string bmp = dir.File("strip" + std::to_string(n) + ".bmp");
        WriteBitmap(bmp, w, h, [&](int x, int y) -> uint32_t {
            if (y == 0 || y == h - 1) return kGround;
            if (x >= x0 && x < x0 + n && y >= z0 && y < z0 + t) return kLive;
            return kDielectric;
        });
        z[k] = AtlcZ0(bmp, 4.0);
    }
    const double atlc = 2 * z[1] - z[0];
    EXPECT_NEAR(ours / atlc, 1.0, 0.02) << "atlc " << z[0] << ", " << z[1] << " -> " << atlc;
}

// Microstrip h = 1 mm, W = h, t = h / 40, er 4.3. atlc needs a closed outline, so both solvers
// get a grounded box: a top plane 5 h above the back plane over air, and grounded sides.
TEST(FemAtlc, MicrostripImpedanceInAGroundedBox)
{
    Section s;
    s.top = true;
    s.layers = {{1.0, 4.3, 0.0}, {4.0, 1.0, 0.0}};
    s.traces = {{-0.5, 1.0, 1.0, 0.025, 1}};
    FemRun run(s);
    run.root->settings->leftKind = run.root->settings->rightKind = FSVR_SIDE_GROUNDED;
    ASSERT_EQ(run.Hand(), 0);
    ASSERT_EQ(run.Solve(), 0);
    const double cap = run.C()[0];
    std::vector<double> vacuum;
    ASSERT_EQ(run.SolveVacuum(vacuum), 0);
    const double ours = Z0(cap, vacuum[0]);

    orvtest::TempDir dir;
    double z[2];
    for (int k = 0; k < 2; ++k) {
        const int n = 40 << k, t = n / 40, w = 11 * n + 2, h = 5 * n + 2;
        const int x0 = (w - n) / 2;
        const std::string bmp = dir.File("micro" + std::to_string(n) + ".bmp");
        WriteBitmap(bmp, w, h, [&](int x, int y) -> uint32_t {
            if (y == 0 || y == h - 1 || x == 0 || x == w - 1) return kGround;
            if (x >= x0 && x < x0 + n && y >= 1 + n && y < 1 + n + t) return kLive;
            return y < 1 + n ? kDielectric : kAir;
        });
        z[k] = AtlcZ0(bmp, 4.3);
    }
    const double atlc = 2 * z[1] - z[0];
    EXPECT_NEAR(ours / atlc, 1.0, 0.02) << "atlc " << z[0] << ", " << z[1] << " -> " << atlc;
}
