// What a view can show, from its matrices alone: the planes of a box and of a perspective
// camera, spheres against them by their radius, and a terrain tile by each of its corners.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "Zandor_map.h"

namespace {

const double Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The view of an orthographic camera: a box of half-side h around (x, y, z).
ViewFrustum Box(double x, double y, double z, double h)
{
    const double modelview[16] = {1 / h, 0, 0, 0, 0, 1 / h, 0, 0, 0, 0, 1 / h, 0, -x / h, -y / h, -z / h, 1};
    return FrustumFromMatrices(Identity, modelview);
}

// The eye at the origin looking along -z, 90 degrees from the bottom edge to the top one,
// 4 : 3, from 1 to 400 ahead, as gluPerspective makes it.
ViewFrustum Perspective()
{
    constexpr double Near = 1, Far = 400, Aspect = 4.0 / 3;
    constexpr double f = 1;  // 1 / tan(45 degrees)
    const double projection[16] = {f / Aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (Far + Near) / (Near - Far), -1,
                                   0, 0, 2 * Far * Near / (Near - Far), 0};
    return FrustumFromMatrices(projection, Identity);
}

struct SphereCase {
    const char* what;
    float x, y, z, radius;
    bool inView;
};

void ExpectSpheres(const ViewFrustum& view, std::initializer_list<SphereCase> cases)
{
    for (const SphereCase& c : cases)
        EXPECT_EQ(SphereInView(view, c.x, c.y, c.z, c.radius), c.inView) << c.what;
}

// 2 units from the box's side: a sphere reaches in when its radius does.
TEST(Frustum, ASphereIsInViewWhenItsRadiusReachesIn)
{
    const ViewFrustum view = Box(10, 20, 30, 1);
    ExpectSpheres(view, {
        {"inside", 10, 20, 30, 0.1f, true},
        {"on a side", 11, 20, 30, 0.0f, true},
        {"beyond +x, short", 13, 20, 30, 1.9f, false},
        {"beyond +x, reaching", 13, 20, 30, 2.1f, true},
        {"beyond -x, short", 7, 20, 30, 1.9f, false},
        {"beyond -x, reaching", 7, 20, 30, 2.1f, true},
        {"beyond +y, short", 10, 23, 30, 1.9f, false},
        {"beyond +y, reaching", 10, 23, 30, 2.1f, true},
        {"beyond -y, short", 10, 17, 30, 1.9f, false},
        {"beyond -y, reaching", 10, 17, 30, 2.1f, true},
        {"beyond +z, short", 10, 20, 33, 1.9f, false},
        {"beyond +z, reaching", 10, 20, 33, 2.1f, true},
        {"beyond -z, short", 10, 20, 27, 1.9f, false},
        {"beyond -z, reaching", 10, 20, 27, 2.1f, true},
    });
}

TEST(Frustum, APerspectiveViewEndsAtItsPlanes)
{
    const ViewFrustum view = Perspective();
    // The top plane runs at 45 degrees: 10 ahead it is 10 up, and a sphere's centre leaves
    // it 0.707 beyond that for each unit of radius.
    ExpectSpheres(view, {
        {"ahead", 0, 0, -10, 0.5f, true},
        {"behind", 0, 0, 10, 0.5f, false},
        {"between the eye and the near plane", 0, 0, -0.4f, 0.5f, false},
        {"reaching the near plane", 0, 0, -0.4f, 0.7f, true},
        {"beyond the far plane", 0, 0, -401, 0.5f, false},
        {"reaching back over the far plane", 0, 0, -401, 1.1f, true},
        {"above, reaching the top edge", 0, 10.6f, -10, 0.5f, true},
        {"above the top edge", 0, 10.8f, -10, 0.5f, false},
        {"below the bottom edge", 0, -10.8f, -10, 0.5f, false},
        {"right, reaching the edge", 14.0f, 0, -10, 0.5f, true},
        {"right of the edge", 14.3f, 0, -10, 0.5f, false},
        {"left of the edge", -14.3f, 0, -10, 0.5f, false},
    });
}

// A tile is the parallelogram of its x and x + y bounds, its height between two levels:
// out of view only when all of its eight corners lie beyond one plane.
TEST(Frustum, ATileIsInViewByAnyOfItsCorners)
{
    const TileBounds tile = {0, 16, 0, 16, 0, 2};  // corners (0, 0), (16, -16), (0, 16), (16, 0)
    const struct {
        const char* what;
        double x, y, z;
        bool inView;
    } cases[] = {
        {"the corner of both least", 0, 0, 1, true},
        {"the corner of x most, x + y least", 16, -16, 1, true},
        {"the corner of x least, x + y most", 0, 16, 1, true},
        {"the corner of both most", 16, 0, 1, true},
        {"the top of the corner of x most, x + y least", 16, -16, 3, true},
        {"the bottom of the corner of x least, x + y most", 0, 16, -1, true},
        {"the top of the middle", 8, 0, 3, true},
        {"the bottom of the middle", 8, 0, -1, true},
        // Beside the slanted edge, yet no plane of the box has every corner beyond it.
        {"beside the edge of x + y least", 8, -11, 1, true},
        {"beyond x least", -3, 0, 1, false},
        {"beyond x most", 19, -8, 1, false},
        {"below the lowest y, that of x most and x + y least", 16, -19, 1, false},
        {"above the highest y, that of x least and x + y most", 0, 19, 1, false},
        {"above", 8, 0, 3.1, false},
        {"below", 8, 0, -1.1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TileInView(Box(c.x, c.y, c.z, 1), tile), c.inView) << c.what;
}

// One slanted plane, z - y >= reach, and five others far away.
ViewFrustum Slanted(double reach)
{
    const double half = std::sqrt(0.5);
    return {{{0, -half, half, -reach * half},
             {1, 0, 0, 1000}, {-1, 0, 0, 1000}, {0, 1, 0, 1000}, {0, -1, 0, 1000}, {0, 0, -1, 1000}}};
}

// Along z - y the top of the corner of x most and x + y least lies 18 out, every other
// corner 16 or less: it alone keeps the tile in view.
TEST(Frustum, ATileIsInViewByTheTopOfOneCornerAlone)
{
    const TileBounds tile = {0, 16, 0, 16, 0, 2};
    EXPECT_TRUE(TileInView(Slanted(17.5), tile));
    EXPECT_FALSE(TileInView(Slanted(18.5), tile));
}

}  // namespace
