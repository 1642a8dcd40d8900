#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include "Zandor_gl.h"
#include "Zandor_main.h"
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

// Where two faces meet at equal depth the first drawn stays, so the tiles must keep, for any
// two cells or cliff faces that touch, the order the whole mesh gives them.
TEST(SplitTerrainMesh, EveryPieceOnceAndTouchingPiecesInTheMeshOrder)
{
    SeedRandom(3);
    GenerateHeightsAndSpawns();
    const TerrainMesh mesh = BuildTerrainMesh(HeightField);
    const std::vector<TerrainTile> tiles = SplitTerrainMesh(mesh);
    ASSERT_LE(tiles.size(), static_cast<size_t>(MaxTerrainTiles));

    // The drawn position of each cell (by its first corner) and of each face (by its vertices).
    std::vector<int> meshCell(MapSize * MapSize, -1), drawnCell(MapSize * MapSize, -1);
    for (size_t i = 0; i < mesh.top.size(); i += 6)
        meshCell[int(mesh.top[i].x) * MapSize + int(mesh.top[i].y)] = int(i / 6);
    const auto sameFace = [](const MeshQuad& a, const MeshQuad& b) {
        const auto same = [](const MeshVertex& p, const MeshVertex& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
        return std::equal(std::begin(a.v), std::end(a.v), std::begin(b.v), same);
    };
    std::vector<int> drawnFace;
    int cells = 0;
    for (const TerrainTile& tile : tiles) {
        EXPECT_FALSE(tile.mesh.top.empty() && tile.mesh.cliffs.empty());
        for (size_t i = 0; i < tile.mesh.top.size(); i += 6) {
            int& drawn = drawnCell[int(tile.mesh.top[i].x) * MapSize + int(tile.mesh.top[i].y)];
            EXPECT_EQ(drawn, -1) << "a cell in two tiles";
            drawn = cells++;
        }
        for (const MeshQuad& quad : tile.mesh.cliffs) {
            const auto at = std::find_if(mesh.cliffs.begin(), mesh.cliffs.end(),
                                         [&](const MeshQuad& q) { return sameFace(q, quad); });
            ASSERT_NE(at, mesh.cliffs.end());
            drawnFace.push_back(int(at - mesh.cliffs.begin()));
        }
        const auto inside = [&](const MeshVertex& v) {
            const TileBounds& b = tile.bounds;
            return v.x >= b.minX && v.x <= b.maxX && v.x + v.y >= b.minXY && v.x + v.y <= b.maxXY && v.z >= b.minZ &&
                   v.z <= b.maxZ;
        };
        EXPECT_TRUE(std::all_of(tile.mesh.top.begin(), tile.mesh.top.end(), inside));
        for (const MeshQuad& quad : tile.mesh.cliffs)
            EXPECT_TRUE(std::all_of(std::begin(quad.v), std::end(quad.v), inside));
    }
    EXPECT_EQ(cells * 6u, mesh.top.size());
    ASSERT_EQ(drawnFace.size(), mesh.cliffs.size());

    int pairs = 0;
    for (int x = 0; x < MapSize; ++x)
        for (int y = 0; y < MapSize; ++y)
            for (int dx = 0; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy <= 0) || ny < 0 || nx >= MapSize || ny >= MapSize)
                        continue;
                    const int a = x * MapSize + y, b = nx * MapSize + ny;
                    if (meshCell[a] < 0 || meshCell[b] < 0)
                        continue;
                    ++pairs;
                    EXPECT_EQ(meshCell[a] < meshCell[b], drawnCell[a] < drawnCell[b])
                        << x << "," << y << " and " << nx << "," << ny;
                }
    EXPECT_GT(pairs, 20000);

    // Faces touch where their edges share a grid point.
    const auto ends = [](const MeshQuad& q) {
        std::vector<std::pair<float, float>> points;
        for (const MeshVertex& v : q.v)
            if (std::find(points.begin(), points.end(), std::pair(v.x, v.y)) == points.end())
                points.emplace_back(v.x, v.y);
        return points;
    };
    std::vector<int> drawnOrder(drawnFace.size());
    for (size_t i = 0; i < drawnFace.size(); ++i)
        drawnOrder[drawnFace[i]] = int(i);
    for (size_t a = 0; a < mesh.cliffs.size(); ++a)
        for (size_t b = a + 1; b < mesh.cliffs.size(); ++b) {
            const auto ea = ends(mesh.cliffs[a]), eb = ends(mesh.cliffs[b]);
            const bool touch =
                std::any_of(ea.begin(), ea.end(), [&](auto p) { return std::find(eb.begin(), eb.end(), p) != eb.end(); });
            if (touch) {
                EXPECT_LT(drawnOrder[a], drawnOrder[b]) << "faces " << a << " and " << b;
            }
        }
}
