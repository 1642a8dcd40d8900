// The WGL surface of the main form: the game's set-up sequence against the real driver,
// a frame read back from the back buffer, each step failing as a driver's would, and
// the release at the end.
#include "gl_surface.h"
#include "testing.h"
#include "window_fixture.h"
// after windows.h, which it needs
#include <GL/gl.h>

namespace {

plat::PixelFormatDescriptor GameRequest()
{
    plat::PixelFormatDescriptor request;
    request.flags = plat::PfdDrawToWindow | plat::PfdSupportOpenGL | plat::PfdDoubleBuffer;
    request.colorBits = 24;
    request.depthBits = 32;
    return request;
}

// The surface's form is its own, so that a test can make several one after the other.
class GlSurfaceTest : public WindowTest {
protected:
    void TearDown() override
    {
        ReleaseSurface();
        WindowTest::TearDown();
    }

    // The game's sequence up to a current context; false at the first step that fails.
    bool SetUp(plat::GlFault fault)
    {
        plat::SimulateGlFault(fault);
        form_ = plat::CreateForm(MainFormDesc(true), {});
        if (!form_)
            return false;
        plat::FormShow(form_);
        dc_ = plat::GetDC(form_);
        if (!dc_)
            return false;
        plat::PixelFormatDescriptor descriptor = GameRequest();
        int format = plat::ChoosePixelFormat(dc_, descriptor);
        if (format == 0) {
            format = 1;
            if (plat::DescribePixelFormat(dc_, 1, &descriptor) == 0)
                return false;
        }
        if (!plat::SetPixelFormat(dc_, format, descriptor))
            return false;
        rc_ = plat::CreateContext(dc_);
        return rc_ && plat::MakeCurrent(dc_, rc_);
    }

    // As the game's shut-down does it.
    void ReleaseSurface()
    {
        plat::SimulateGlFault(plat::GlFault::None);
        if (rc_) {
            plat::MakeCurrent(nullptr, nullptr);
            plat::DeleteContext(rc_);
        }
        if (dc_)
            plat::ReleaseDC(form_, dc_);
        plat::DestroyForm(form_);
        rc_ = nullptr;
        dc_ = nullptr;
        form_ = nullptr;
    }

    plat::Form* form_ = nullptr;
    plat::DeviceContext* dc_ = nullptr;
    plat::RenderContext* rc_ = nullptr;
};

TEST_F(GlSurfaceTest, ChosenFormatIsDoubleBufferedRgbWithADepthBuffer)
{
    form_ = plat::CreateForm(MainFormDesc(true), {});
    ASSERT_NE(form_, nullptr);
    dc_ = plat::GetDC(form_);
    ASSERT_NE(dc_, nullptr);
    const int format = plat::ChoosePixelFormat(dc_, GameRequest());
    ASSERT_GT(format, 0);
    plat::PixelFormatDescriptor chosen;
    const int count = plat::DescribePixelFormat(dc_, format, &chosen);
    EXPECT_GE(count, format);
    EXPECT_EQ(chosen.flags & 0x25u, 0x25u);
    EXPECT_GE(chosen.colorBits, 24);
    EXPECT_GE(chosen.depthBits, 16);
    EXPECT_EQ(plat::DescribePixelFormat(dc_, count + 1, &chosen), 0) << "there is no format past the last";
}

TEST_F(GlSurfaceTest, FrameDrawnIsInTheBackBufferUntilTheSwap)
{
    ASSERT_TRUE(SetUp(plat::GlFault::None));
    glViewport(0, 0, 800, 600);
    glClearColor(0.9f, 0.9f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3ub(0, 160, 40);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 0);
    glVertex2f(-1, 0);
    glEnd();
    glFinish();
    glReadBuffer(GL_BACK);
    unsigned char sky[3] = {}, land[3] = {};
    glReadPixels(400, 450, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, sky);
    glReadPixels(400, 150, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, land);
    EXPECT_EQ(sky[0], 230);
    EXPECT_EQ(sky[1], 230);
    EXPECT_EQ(sky[2], 255);
    EXPECT_EQ(land[0], 0);
    EXPECT_EQ(land[1], 160);
    EXPECT_EQ(land[2], 40);
    EXPECT_TRUE(plat::SwapBuffers(dc_));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlSurfaceTest, EachSetUpStepCanFailLikeADriver)
{
    struct Case {
        plat::GlFault fault;
        bool startsAnyway;  // the fallback to format 1 saves a failed choice
    };
    const Case cases[] = {
        {plat::GlFault::ChoosePixelFormat, true},
        {plat::GlFault::DescribePixelFormat, true},  // only asked for after a failed choice
        {plat::GlFault::SetPixelFormat, false},
        {plat::GlFault::CreateContext, false},
        {plat::GlFault::MakeCurrent, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetUp(c.fault), c.startsAnyway) << static_cast<int>(c.fault);
        ReleaseSurface();
    }
}

TEST_F(GlSurfaceTest, NoFormatAtAllWhenBothTheChoiceAndTheFallbackFail)
{
    form_ = plat::CreateForm(MainFormDesc(true), {});
    ASSERT_NE(form_, nullptr);
    dc_ = plat::GetDC(form_);
    plat::SimulateGlFault(plat::GlFault::ChoosePixelFormat);
    EXPECT_EQ(plat::ChoosePixelFormat(dc_, GameRequest()), 0);
    plat::SimulateGlFault(plat::GlFault::DescribePixelFormat);
    plat::PixelFormatDescriptor descriptor;
    EXPECT_EQ(plat::DescribePixelFormat(dc_, 1, &descriptor), 0);
    plat::SimulateGlFault(plat::GlFault::None);
    EXPECT_EQ(plat::CreateContext(dc_), nullptr) << "no context on a window without a pixel format";
}

// Xvfb has no refresh to wait for, and Wine takes the interval all the same: the layer
// times the swaps and refuses, so that the game paces its frames itself.
TEST_F(GlSurfaceTest, SwapIntervalIsGrantedOnlyWhereSwapsWaitForTheDisplay)
{
    EXPECT_FALSE(plat::SetSwapInterval(1)) << "no current context";
    ASSERT_TRUE(SetUp(plat::GlFault::None));
    const bool granted = plat::SetSwapInterval(1);
    const double start = plat::AppClockSeconds();
    for (int i = 0; i < 5; ++i) {
        plat::SwapBuffers(dc_);
        glFinish();
    }
    const double swaps = plat::AppClockSeconds() - start;
    if (granted)
        EXPECT_GE(swaps, 4 / 360.0) << "granted, but five swaps took " << swaps << " s";
    else
        EXPECT_LT(swaps, 4 / 60.0) << "refused, yet the swaps still wait";
    EXPECT_TRUE(plat::MakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(plat::SetSwapInterval(1));
}

}  // namespace
