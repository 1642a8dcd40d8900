/*
 * Runs InitOpenGL and ShutdownOpenGL on a test window and judges them by the console lines they
 * print and the globals they leave. Each test starts from a reset game state. Simulated faults
 * make a chosen step fail, to show where set-up stops or that it carries on. The fault is
 * process-wide state, so it has to be cleared before the next test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Zandor_con.h"
#include "Zandor_gl.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "application.h"
#include "gl_support.h"
#include "gl_surface.h"
#include "test_support.h"
#include "testing.h"

class GlSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        ResetGameState();
        DataDir = MakeDataDir();
        PlayerCount = 1;
    }
    // Clears the fault even when a failed ASSERT leaves a test early, and for the test that never
    // clears it itself.
    void TearDown() override { plat::SimulateGlFault(plat::GlFault::None); }
};

TEST_F(GlSetupTest, ReportsEveryStepAndSucceeds)
{
    GlForm window;
    ASSERT_TRUE(InitOpenGL(window.form));
    // The whole output is compared, order included, so the spelling here has to match the printed
    // messages letter for letter.
    const std::vector<std::string> expected = {
        "Initializatig OpenGL...",
        "  Setting Pixel Format Descriptor...",
        "  Setting HRC...",
        "  Making Current...",
        "  Loading Textures and Creating Models...",
        "  Cannot open " + plat::NativePath("Data/Enemies.dat") + ": no bots this time",
        "  Configuring OpenGL...",
        "OpenGL initializated successfully",
        ConsoleSeparator,
    };
    EXPECT_EQ(ConsoleLines(), expected);
    EXPECT_NE(RenderContext, nullptr);
    // glGenLists returns 0 when it fails, so a zero base would mean no lists.
    EXPECT_NE(DisplayListBase, 0u);
    EXPECT_TRUE(glIsEnabled(GL_FOG) && glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_DEPTH_TEST) &&
                glIsEnabled(GL_TEXTURE_2D));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    ShutdownOpenGL(window.form);
    EXPECT_EQ(RenderContext, nullptr);
    EXPECT_EQ(WindowDC, nullptr);
}

TEST_F(GlSetupTest, EachFailurePrintsItsLineAndReturnsFalse)
{
    const struct {
        plat::GlFault fault;
        const char* line;
    } cases[] = {
        {plat::GlFault::SetPixelFormat, "OpenGL Error: Cannot set PFD"},
        {plat::GlFault::CreateContext, "OpenGL Error: HRC = NULL"},
        {plat::GlFault::MakeCurrent, "OpenGL Error: Cannot MakeCurrent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Emptied for each case, or the last line and the count below would include earlier cases.
        ConsoleBuffer = ConsoleBuffer_t{};
        GlForm window;
        plat::SimulateGlFault(c.fault);
        EXPECT_FALSE(InitOpenGL(window.form));
        // Cleared before the assertions, so that neither an early return nor the shutdown below
        // runs under the fault.
        plat::SimulateGlFault(plat::GlFault::None);
        const std::vector<std::string> lines = ConsoleLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1);
        // All three faults come before the loading step, so neither its line nor the closing ones
        // may appear.
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("successfully"), std::string::npos) << line;
            EXPECT_NE(line, "  Loading Textures and Creating Models...");
            EXPECT_NE(line, ConsoleSeparator);
        }
        // Set-up stopped part-way here; shutdown must still leave both globals null.
        ShutdownOpenGL(window.form);
        EXPECT_EQ(RenderContext, nullptr);
        EXPECT_EQ(WindowDC, nullptr);
    }
}

TEST_F(GlSetupTest, NoMatchingFormatFallsBackToTheFirst)
{
    GlForm window;
    plat::SimulateGlFault(plat::GlFault::ChoosePixelFormat);
    EXPECT_TRUE(InitOpenGL(window.form));
    const std::vector<std::string> lines = ConsoleLines();
    // Searched for, since the separator follows it as the last line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OpenGL initializated successfully"), lines.end());
    ShutdownOpenGL(window.form);
}

TEST_F(GlSetupTest, ShutdownIsHarmlessWithoutASetUp)
{
    GlForm window;
    ShutdownOpenGL(window.form);
    // The second call checks that repeating the shutdown changes nothing.
    ShutdownOpenGL(window.form);
    EXPECT_EQ(RenderContext, nullptr);
    EXPECT_EQ(WindowDC, nullptr);
}
