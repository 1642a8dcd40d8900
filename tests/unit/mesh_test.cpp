#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include "Zandor_map.h"

namespace {

// An all-lava field with chosen points raised to land.
struct Field {
    std::vector<float> h = std::vector<float>(MapSize * MapSize, LavaLevel);
    float& at(int x, int y) { return h[x * MapSize + y]; }
    // Land on the points x0..x1, y0..y1, each at a height of its own.
    Field& land(int x0, int y0, int x1, int y1)
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                at(x, y) = 1 + 0.01f * x + 0.001f * y;
        return *this;
    }
    TerrainMesh mesh() const { return BuildTerrainMesh(h.data()); }
};

// A face is named by the direction it looks toward and the edge's first grid point.
struct Face {
    int nx, ny, x, y;
    auto operator<=>(const Face&) const = default;
};

void PrintTo(const Face& f, std::ostream* os)
{
    *os << "(" << f.nx << "," << f.ny << " at " << f.x << "," << f.y << ")";
}

std::vector<Face> Sorted(std::vector<Face> faces)
{
    std::sort(faces.begin(), faces.end());
    return faces;
}

std::vector<Face> Faces(const TerrainMesh& mesh)
{
    std::vector<Face> faces;
    for (const MeshQuad& q : mesh.cliffs)
        faces.push_back({int(q.nx), int(q.ny), int(q.v[0].x), int(q.v[0].y)});
    return faces;
}

void ExpectVertex(const MeshVertex& v, float x, float y, float z, float s, float t)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.s, s);
    EXPECT_EQ(v.t, t);
}

}  // namespace

// One land cell: two counter-clockwise triangles and a face on each of its four sides,
// every vertex and texture coordinate where the table puts it.
TEST(BuildTerrainMesh, SingleCellTopAndFourFaces)
{
    Field f;
    f.land(10, 20, 11, 21);
    const float h00 = f.at(10, 20), h10 = f.at(11, 20), h11 = f.at(11, 21), h01 = f.at(10, 21);
    const TerrainMesh mesh = f.mesh();

    ASSERT_EQ(mesh.top.size(), 6u);
    ExpectVertex(mesh.top[0], 10, 20, h00, 0, 0);
    ExpectVertex(mesh.top[1], 11, 20, h10, 1, 0);
    ExpectVertex(mesh.top[2], 11, 21, h11, 1, 1);
    ExpectVertex(mesh.top[3], 11, 21, h11, 1, 1);
    ExpectVertex(mesh.top[4], 10, 21, h01, 0, 1);
    ExpectVertex(mesh.top[5], 10, 20, h00, 0, 0);

    ASSERT_EQ(mesh.cliffs.size(), 4u);
    const std::vector<Face> expected = {{0, -1, 10, 20}, {-1, 0, 10, 20}, {0, 1, 10, 21}, {1, 0, 11, 20}};
    EXPECT_EQ(Faces(mesh), expected);
    for (const MeshQuad& q : mesh.cliffs)
        EXPECT_EQ(q.nz, 0);

    const MeshQuad& minusY = mesh.cliffs[0];
    ExpectVertex(minusY.v[0], 10, 20, h00, 0, 0);
    ExpectVertex(minusY.v[1], 10, 20, -10, 0, -10);
    ExpectVertex(minusY.v[2], 11, 20, -10, 1, -10);
    ExpectVertex(minusY.v[3], 11, 20, h10, 1, 0);
    const MeshQuad& minusX = mesh.cliffs[1];
    ExpectVertex(minusX.v[0], 10, 20, h00, 0, 0);
    ExpectVertex(minusX.v[1], 10, 20, -10, 0, -10);
    ExpectVertex(minusX.v[2], 10, 21, -10, 1, -10);
    ExpectVertex(minusX.v[3], 10, 21, h01, 1, 0);
    const MeshQuad& plusY = mesh.cliffs[2];
    ExpectVertex(plusY.v[0], 10, 21, h01, 0, 0);
    ExpectVertex(plusY.v[1], 11, 21, h11, 1, 0);
    ExpectVertex(plusY.v[2], 11, 21, -10, 1, -10);
    ExpectVertex(plusY.v[3], 10, 21, -10, 0, -10);
    const MeshQuad& plusX = mesh.cliffs[3];
    ExpectVertex(plusX.v[0], 11, 20, h10, 0, 0);
    ExpectVertex(plusX.v[1], 11, 21, h11, 1, 0);
    ExpectVertex(plusX.v[2], 11, 21, -10, 1, -10);
    ExpectVertex(plusX.v[3], 11, 20, -10, 0, -10);
}

TEST(BuildTerrainMesh, WhichEdgesGetWhichFaces)
{
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> lava;  // points put back to lava
        std::vector<Face> faces;
    };
    Field block;  // 3 x 3 points at 10..12, 20..22: four cells, only the outer edges shore
    block.land(10, 20, 12, 22);
    const Case cases[] = {
        {"block", {},
         {{0, -1, 10, 20}, {-1, 0, 10, 20}, {-1, 0, 10, 21}, {0, -1, 11, 20},
          {0, 1, 10, 22}, {0, 1, 11, 22}, {1, 0, 12, 20}, {1, 0, 12, 21}}},
        // A lava corner takes the cell's top away; the two land edges beside it face the lava.
        {"one lava corner", {{12, 22}},
         {{0, -1, 10, 20}, {-1, 0, 10, 20}, {-1, 0, 10, 21}, {0, -1, 11, 20},
          {0, 1, 10, 22}, {0, 1, 11, 21}, {1, 0, 11, 21}, {1, 0, 12, 20}}},
        // Open on both sides, the middle line's edges along x take only the -y face.
        {"strip one point wide", {{10, 20}, {11, 20}, {12, 20}, {10, 22}, {11, 22}, {12, 22}},
         {{0, -1, 10, 21}, {0, -1, 11, 21}}},
        // The same across: edges along y take only the -x face.
        {"strip across", {{10, 20}, {10, 21}, {10, 22}, {12, 20}, {12, 21}, {12, 22}},
         {{-1, 0, 11, 20}, {-1, 0, 11, 21}}},
        // Two land points with no land cell beside them still make a wall.
        {"lone edge", {{10, 20}, {11, 20}, {12, 20}, {10, 22}, {11, 22}, {12, 22}, {12, 21}},
         {{0, -1, 10, 21}}},
    };
    for (const Case& c : cases) {
        Field f = block;
        for (auto [x, y] : c.lava)
            f.at(x, y) = LavaLevel;
        const TerrainMesh mesh = f.mesh();
        EXPECT_EQ(Sorted(Faces(mesh)), Sorted(c.faces)) << c.name;
    }
    EXPECT_EQ(block.mesh().top.size(), 4 * 6u);
    Field corner = block;
    corner.at(12, 22) = LavaLevel;
    EXPECT_EQ(corner.mesh().top.size(), 3 * 6u);
}

// Land on the grid lines x = 0 and y = 0 faces outward there; land on the lines 128 is
// never examined, since no cell starts on them.
TEST(BuildTerrainMesh, GridBorders)
{
    Field low;
    low.land(0, 0, 1, 1);
    const std::vector<Face> lowFaces = {{0, -1, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}};
    EXPECT_EQ(Sorted(Faces(low.mesh())), Sorted(lowFaces));

    Field high;
    high.land(128, 0, 128, 128).land(0, 128, 128, 128);
    const TerrainMesh mesh = high.mesh();
    EXPECT_TRUE(mesh.top.empty());
    EXPECT_TRUE(mesh.cliffs.empty());
}
