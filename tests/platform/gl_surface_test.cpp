// The GL surface of the main form: pixel format, context, drawing read back from the
// back buffer, and the simulated driver faults that the game's set-up must survive.
#include <GL/gl.h>

#include <array>

#include "display_fixture.h"
#include "gl_surface.h"
#include "testing.h"

namespace {

// TearDown releases and deletes the context held in context_, so a test that creates one has to
// store it there, through SetUp(form) or by hand. dc_ is only kept for later calls such as
// SwapBuffers. Tests that stop at pixel formats leave both null.
class GlSurface : public DisplayTest {
protected:
    void TearDown() override
    {
        // Clears whatever fault a test left set, also when an ASSERT ended it early, so that the
        // next test in the process starts without one.
        plat::SimulateGlFault(plat::GlFault::None);
        if (context_) {
            // The context goes while its form still exists: DisplayTest::TearDown below destroys
            // the forms and finalizes the application.
            plat::MakeCurrent(nullptr, nullptr);
            plat::DeleteContext(context_);
        }
        DisplayTest::TearDown();
    }

    // The game's set-up: choose (or fall back to format 1), set, create, make current.
    bool SetUp(plat::Form* form)
    {
        dc_ = plat::GetDC(form);
        plat::PixelFormatDescriptor pfd;
        pfd.flags = plat::PfdDrawToWindow | plat::PfdSupportOpenGL | plat::PfdDoubleBuffer;
        pfd.colorBits = 24;
        pfd.depthBits = 32;
        int format = plat::ChoosePixelFormat(dc_, pfd);
        // 0 means that no format was chosen. Describing format 1 then fills pfd, so SetPixelFormat
        // below gets that format's own description instead of the request.
        if (format == 0) {
            format = 1;
            if (plat::DescribePixelFormat(dc_, 1, &pfd) == 0)
                return false;
        }
        if (!plat::SetPixelFormat(dc_, format, pfd))
            return false;
        // Stored before MakeCurrent is tried, so TearDown deletes the context even when making it
        // current fails and this returns false.
        context_ = plat::CreateContext(dc_);
        return context_ && plat::MakeCurrent(dc_, context_);
    }
    using DisplayTest::SetUp;

    static std::array<GLubyte, 3> ClearAndRead(float r, float g, float b)
    {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glReadBuffer(GL_BACK);
        std::array<GLubyte, 3> pixel{};
        // One pixel from the middle of the 800 x 600 main form; a context must be current.
        glReadPixels(400, 300, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    plat::DeviceContext* dc_ = nullptr;
    plat::RenderContext* context_ = nullptr;
};

TEST_F(GlSurface, MainFormOffersADoubleBufferedFormatWithDepth)
{
    plat::DeviceContext* dc = plat::GetDC(MakeMainForm(true));
    plat::PixelFormatDescriptor request;
    ASSERT_EQ(plat::ChoosePixelFormat(dc, request), 1);
    plat::PixelFormatDescriptor format;
    EXPECT_EQ(plat::DescribePixelFormat(dc, 1, &format), 1);
    // Compared as a whole, so an extra flag fails the test as well as a missing one.
    EXPECT_EQ(format.flags, 0x25u);
    EXPECT_EQ(format.pixelType, plat::PfdTypeRGBA);
    EXPECT_GE(format.colorBits, 24);
    EXPECT_GE(format.depthBits, 24);
    EXPECT_EQ(plat::DescribePixelFormat(dc, 2, &format), 0);
}

TEST_F(GlSurface, ClearedColourIsReadBackFromTheBackBuffer)
{
    plat::Form* main = MakeMainForm(true);
    plat::FormShow(main);
    ASSERT_TRUE(SetUp(main));
    // Each channel is the float times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153, whole
    // numbers that need no rounding tolerance.
    EXPECT_EQ(ClearAndRead(0.2f, 0.4f, 0.6f), (std::array<GLubyte, 3>{51, 102, 153}));
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 24);
    EXPECT_TRUE(plat::SwapBuffers(dc_));
}

TEST_F(GlSurface, DrawingTheConsoleLeavesTheGameContextCurrent)
{
    plat::Form* main = MakeMainForm(true);
    plat::Form* console = MakeConsole();
    plat::FormShow(main);
    plat::FormShow(console);
    ASSERT_TRUE(SetUp(main));
    glClearColor(0, 1, 0, 1);  // state of the game's context, which another context lacks
    plat::CanvasFill(console, 0xFFFFFF);
    plat::FormRepaint(console);
    // The colour is not set again: this clear gives green only if the context from SetUp is still
    // current, since a fresh context clears to black.
    glClear(GL_COLOR_BUFFER_BIT);
    std::array<GLubyte, 3> pixel{};
    glReadPixels(400, 300, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel, (std::array<GLubyte, 3>{0, 255, 0}));
}

TEST_F(GlSurface, CreatedContextIsNotCurrentUntilMadeCurrent)
{
    plat::Form* main = MakeMainForm(true);
    dc_ = plat::GetDC(main);
    ASSERT_TRUE(plat::SetPixelFormat(dc_, 1, plat::PixelFormatDescriptor{}));
    context_ = plat::CreateContext(dc_);
    ASSERT_NE(context_, nullptr);
    // glGetString returns null while no context is current, which tells creation apart from
    // activation.
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    EXPECT_TRUE(plat::MakeCurrent(dc_, context_));
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

TEST_F(GlSurface, EachSimulatedFaultFailsItsStep)
{
    plat::Form* main = MakeMainForm(true);
    plat::DeviceContext* dc = plat::GetDC(main);
    plat::PixelFormatDescriptor pfd;
    plat::SimulateGlFault(plat::GlFault::ChoosePixelFormat);
    EXPECT_EQ(plat::ChoosePixelFormat(dc, pfd), 0);
    EXPECT_EQ(plat::DescribePixelFormat(dc, 1, &pfd), 1) << "the fallback to format 1 still works";
    plat::SimulateGlFault(plat::GlFault::DescribePixelFormat);
    EXPECT_EQ(plat::DescribePixelFormat(dc, 1, &pfd), 0);
    plat::SimulateGlFault(plat::GlFault::SetPixelFormat);
    EXPECT_FALSE(plat::SetPixelFormat(dc, 1, pfd));
    plat::SimulateGlFault(plat::GlFault::None);
    // The format has to be set for real first, so that the null from CreateContext below comes
    // from the fault and not from a missing format.
    ASSERT_TRUE(plat::SetPixelFormat(dc, 1, pfd));
    plat::SimulateGlFault(plat::GlFault::CreateContext);
    EXPECT_EQ(plat::CreateContext(dc), nullptr);
    plat::SimulateGlFault(plat::GlFault::None);
    context_ = plat::CreateContext(dc);
    ASSERT_NE(context_, nullptr);
    plat::SimulateGlFault(plat::GlFault::MakeCurrent);
    EXPECT_FALSE(plat::MakeCurrent(dc, context_));
    // The MakeCurrent fault is still set here, yet a call that only releases has to succeed.
    EXPECT_TRUE(plat::MakeCurrent(nullptr, nullptr)) << "releasing still works";
}

TEST_F(GlSurface, FormWithoutGlOffersNoFormat)
{
    // MakeConsole does not ask for openGL in its FormDesc, so each step from choosing a format to
    // creating a context has to refuse.
    plat::DeviceContext* dc = plat::GetDC(MakeConsole());
    plat::PixelFormatDescriptor pfd;
    EXPECT_EQ(plat::ChoosePixelFormat(dc, pfd), 0);
    EXPECT_EQ(plat::DescribePixelFormat(dc, 1, &pfd), 0);
    EXPECT_FALSE(plat::SetPixelFormat(dc, 1, pfd));
    EXPECT_EQ(plat::CreateContext(dc), nullptr);
}

}  // namespace
