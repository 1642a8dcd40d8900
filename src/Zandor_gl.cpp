// The OpenGL context and its fixed render state, the textures, the bot roster and the
// bot models. The context lives on the main form's GL surface from start-up to shut-down;
// textures, display lists and the sphere quadric are made once and end with it.
#include "Zandor_gl.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "Zandor_con.h"
#include "Zandor_main.h"
#include "Zandor_plr.h"
#include "Zandor_roster.h"
#include "application.h"
#include "bitmap.h"
#include "files.h"
#include "gl_surface.h"

plat::DeviceContext* WindowDC = nullptr;
plat::RenderContext* RenderContext = nullptr;
GLUquadric* SphereQuadric = nullptr;
GLuint DisplayListBase = 0;
GLuint TextureNames[TextureCount];

namespace {

// The one picture every file is loaded into in turn.
plat::Bitmap TextureBitmap;

void Say(const std::string& text)
{
    ConsolePrint(text, true);
}

}  // namespace

// ---- Context and render state ----------------------------------------------------

int SetupPixelFormat(plat::DeviceContext* dc)
{
    plat::PixelFormatDescriptor pfd;
    pfd.flags = plat::PfdDrawToWindow | plat::PfdSupportOpenGL | plat::PfdDoubleBuffer;
    pfd.pixelType = plat::PfdTypeRGBA;
    pfd.colorBits = 24;
    pfd.depthBits = 32;
    pfd.layerType = plat::PfdMainPlane;

    int format = 0;
    try {
        format = plat::ChoosePixelFormat(dc, pfd);
    } catch (const std::exception&) {
        format = 0;  // a driver that throws here simply offers no match
    }
    if (format == 0) {
        format = 1;
        if (plat::DescribePixelFormat(dc, format, &pfd) == 0)
            return 1;
    }
    return plat::SetPixelFormat(dc, format, pfd) ? 0 : 1;
}

void SetDefaultMaterial()
{
    const GLfloat diffuse[] = {1, 1, 1, 1};
    const GLfloat specular[] = {1, 1, 1, 1};
    const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1};
    const GLfloat emission[] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
}

void LoadPerspective(int fov)
{
    glLoadIdentity();
    gluPerspective(fov, 4.0 / 3.0, 1, 512);
}

void ApplyProjection(int fov)
{
    glMatrixMode(GL_PROJECTION);
    LoadPerspective(fov);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 0, 0, 1, 0, 0, 0, 1);
}

namespace {

void ConfigureRenderState()
{
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_FOG);

    const GLfloat fogColour[] = {0.9f, 0.9f, 1.0f, 0.0f};
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, 0.04f);
    glFogfv(GL_FOG_COLOR, fogColour);

    const GLfloat modelAmbient[] = {0.3f, 0.3f, 0.3f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);

    // Given while the model-view matrix is the identity: the light rides behind the eye.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat lightPosition[] = {0, 0, 8, 1};
    const GLfloat lightAmbient[] = {0.5f, 0.5f, 0.5f, 1};
    const GLfloat lightDiffuse[] = {1, 1, 1, 1};
    const GLfloat lightSpecular[] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular);

    glViewport(0, 0, 800, 600);
    glClearColor(0, 0, 0, 1);
    ApplyProjection(DefaultFov);
    SetDefaultMaterial();
}

}  // namespace

// As at every step of the start-up, the console is repainted before what can take a while.
bool InitOpenGL(plat::Form* window)
{
    ConsolePrint("Initializatig OpenGL...", false);
    Say("  Setting Pixel Format Descriptor...");
    WindowDC = plat::GetDC(window);
    if (SetupPixelFormat(WindowDC) != 0) {
        Say("OpenGL Error: Cannot set PFD");
        return false;
    }
    Say("  Setting HRC...");
    RenderContext = plat::CreateContext(WindowDC);
    if (RenderContext == nullptr) {
        Say("OpenGL Error: HRC = NULL");
        return false;
    }
    ConsolePrint("  Making Current...", false);
    if (!plat::MakeCurrent(WindowDC, RenderContext)) {
        Say("OpenGL Error: Cannot MakeCurrent");
        return false;
    }
    DisplayListBase = glGenLists(DisplayListCount);

    Say("  Loading Textures and Creating Models...");
    SphereQuadric = gluNewQuadric();
    gluQuadricTexture(SphereQuadric, GL_TRUE);
    gluQuadricDrawStyle(SphereQuadric, GLU_FILL);
    gluQuadricNormals(SphereQuadric, GLU_SMOOTH);
    LoadTexturesAndModels();

    ConsolePrint("  Configuring OpenGL...", false);
    ConfigureRenderState();
    ConsolePrint("OpenGL initializated successfully", false);
    Say(ConsoleSeparator);
    return true;
}

void ShutdownOpenGL(plat::Form* window)
{
    if (RenderContext != nullptr) {
        plat::MakeCurrent(nullptr, nullptr);
        plat::DeleteContext(RenderContext);
        RenderContext = nullptr;
    }
    if (WindowDC != nullptr) {
        plat::ReleaseDC(window, WindowDC);
        WindowDC = nullptr;
    }
    TextureBitmap = plat::Bitmap{};
    // The lists and textures went with the context; the quadric is plain memory.
    if (SphereQuadric != nullptr) {
        gluDeleteQuadric(SphereQuadric);
        SphereQuadric = nullptr;
    }
    DisplayListBase = 0;
}

// ---- Textures, roster and models -------------------------------------------------

GLuint SharedSphereList(SharedSphere sphere)
{
    return DisplayListBase + SphereListOffset + sphere;
}

std::vector<uint8_t> TextureRegion(const plat::Bitmap& picture, int left, int top, int width, int height)
{
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4, 255);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const int px = left + i;
            const int py = top + j;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height)
                continue;
            const uint8_t* source = &picture.rgb[(static_cast<size_t>(py) * picture.width + px) * 3];
            uint8_t* texel = &texels[(static_cast<size_t>(j) * width + i) * 4];
            texel[0] = source[0];
            texel[1] = source[1];
            texel[2] = source[2];
        }
    }
    return texels;
}

void UploadTexture(int entry, int left, int top, int width, int height)
{
    const std::vector<uint8_t> texels = TextureRegion(TextureBitmap, left, top, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenTextures(1, &TextureNames[entry]);
    glBindTexture(GL_TEXTURE_2D, TextureNames[entry]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
}

namespace {

template <typename Slot>
struct TextureFile {
    Slot slot;
    const char* name;
    int size;
};

constexpr TextureFile<WorldTexture> WorldTextures[] = {
    {WorldTexture::Grass, "textures/grass.bmp", 64},
    {WorldTexture::Lava, "textures/lava.bmp", 64},
    {WorldTexture::Grave, "textures/grave.bmp", 64},
    {WorldTexture::Explosion, "textures/exp.bmp", 64},
};
static_assert(std::size(WorldTextures) == static_cast<size_t>(WorldTexture::Count));

// The file is in the bot's folder under Skins.
constexpr TextureFile<Skin> SkinTextures[] = {
    {Skin::Head, "Head.bmp", 64},
    {Skin::Body, "Body.bmp", 64},
    {Skin::Leg, "Leg.bmp", 32},
    {Skin::Hand, "Hand.bmp", 32},
};
static_assert(std::size(SkinTextures) == static_cast<size_t>(Skin::Count));

struct SphereShape {
    double radius;
    int facets;  // slices and stacks alike
};

// Indexed by SharedSphere. Compiled once: every bot's lists call the same few.
constexpr SphereShape SphereShapes[SharedSphereCount] = {{0.5, 20}, {1.0, 20}, {0.25, 20}, {0.5, 10}};

// The body list as relative moves from the head's centre: bind the skin (if any), move, draw a sphere.
struct ModelStep {
    std::optional<Skin> skin;  // the skin to bind; none keeps the bound one
    float dx, dy, dz;
    SharedSphere sphere;
};

constexpr ModelStep BodySteps[] = {
    {Skin::Body, 0, 0, -1.25f, BodySphere},  // body below the head
    {Skin::Leg, 0.5f, 0, -1, LimbSphere},    // a leg, its lowest point at the feet
    {{}, -1, 0, 0, LimbSphere},              // the other leg
    {Skin::Hand, 0, -1, 1.25f, LimbSphere},  // a hand, one unit in front of the body
    {{}, 1, 0, 0, LimbSphere},               // the other hand
};

constexpr const char* RosterFile = "Data/Enemies.dat";
constexpr int NamedRefusals = 5;

void LoadTexture(const std::string& path, int entry, int size)
{
    TextureBitmap = plat::LoadBitmapFile(path);
    UploadTexture(entry, 0, 0, size, size);
}

void CompileSharedSpheres()
{
    for (int s = 0; s < SharedSphereCount; ++s) {
        glNewList(SharedSphereList(static_cast<SharedSphere>(s)), GL_COMPILE);
        gluSphere(SphereQuadric, SphereShapes[s].radius, SphereShapes[s].facets, SphereShapes[s].facets);
        glEndList();
    }
}

GLuint SkinTexture(int skinSlot, Skin skin)
{
    return skinSlot == NoSkin ? 0 : TextureNames[SkinEntry(skinSlot, skin)];
}

// The head and body lists of slot p in the skins loaded for roster slot skinSlot.
void CompilePlayerModels(int p, int skinSlot)
{
    glNewList(DisplayListBase + p, GL_COMPILE);
    glBindTexture(GL_TEXTURE_2D, SkinTexture(skinSlot, Skin::Head));
    glCallList(SharedSphereList(HeadSphere));
    glEndList();

    glNewList(DisplayListBase + BodyListOffset + p, GL_COMPILE);
    for (const ModelStep& step : BodySteps) {
        if (step.skin)
            glBindTexture(GL_TEXTURE_2D, SkinTexture(skinSlot, *step.skin));
        glTranslatef(step.dx, step.dy, step.dz);
        glCallList(SharedSphereList(step.sphere));
    }
    glEndList();
}

// The roster's names, slot 1 first, and the roster slot whose skins each slot's lists show
// in a session (NotCompiled before the session first draws the slot).
std::vector<std::string> RosterNames;
constexpr int NotCompiled = -2;
std::array<int, MaxPlayers> SessionSkins = [] {
    std::array<int, MaxPlayers> skins;
    skins.fill(NotCompiled);
    return skins;
}();

void AddBot(const std::string& name)
{
    const int p = PlayerCount;
    PlayerNames[p] = name;
    Players[p].isBot = true;
    const std::string folder = DataFile("Skins/" + name + "/");
    for (const TextureFile<Skin>& skin : SkinTextures)
        LoadTexture(folder + skin.name, SkinEntry(p, skin.slot), skin.size);
    CompilePlayerModels(p, p);
    RosterNames.push_back(name);
    PlayerCount += 1;
}

void ReadRoster()
{
    std::string contents, reason;
    const std::string roster = plat::NativePath(RosterFile);
    if (plat::ReadFileStart(DataDir + roster, plat::MaxDataFileBytes, contents, reason) != plat::ReadResult::Read) {
        Say("  Cannot open " + roster + ": no bots this time");
        return;
    }
    // The first refused lines are named without a repaint each: a roster may hold millions.
    int ignored = 0, refused = 0, line = 0;
    for (size_t pos = 0; pos < contents.size();) {
        const std::string name(NextRosterLine(contents, pos));
        line += 1;
        if (!IsSafeSkinName(name)) {
            if (++refused <= NamedRefusals)
                ConsolePrint("  Roster line " + std::to_string(line) + ": bot name \"" + name +
                                 "\" refused: it leads out of " + plat::NativePath("Data/Skins/"),
                             false);
        } else if (PlayerCount >= MaxPlayers) {
            ignored += 1;
        } else {
            AddBot(name);
        }
    }
    if (refused > NamedRefusals)
        Say("  " + std::to_string(refused - NamedRefusals) + " more roster line(s) refused");
    if (ignored > 0)
        Say("  Only " + std::to_string(MaxBots) + " bots fit: " + std::to_string(ignored) +
            " more roster line(s) ignored");
}

}  // namespace

void LoadTexturesAndModels()
{
    TextureBitmap = plat::Bitmap{};
    glEnable(GL_TEXTURE_2D);
    for (const TextureFile<WorldTexture>& texture : WorldTextures)
        LoadTexture(DataFile(texture.name), WorldTextureEntry(texture.slot), texture.size);
    CompileSharedSpheres();
    RosterNames.clear();
    ReadRoster();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

int SessionSkinSlot(const std::vector<std::string>& roster, const std::string& name, int p)
{
    if (roster.empty())
        return NoSkin;
    const auto named = std::find(roster.begin(), roster.end(), name);
    const size_t index = named != roster.end() ? static_cast<size_t>(named - roster.begin())
                                               : static_cast<size_t>(p) % roster.size();
    return static_cast<int>(index) + 1;
}

void ShowSessionModels()
{
    for (int p = 0; p < PlayerCount; ++p) {
        const int skinSlot = SessionSkinSlot(RosterNames, PlayerNames[p], p);
        if (SessionSkins[p] != skinSlot) {
            CompilePlayerModels(p, skinSlot);
            SessionSkins[p] = skinSlot;
        }
    }
}

void BringBackRosterModels()
{
    const int rosterEnd = static_cast<int>(RosterNames.size()) + 1;
    for (int p = 0; p < MaxPlayers; ++p) {
        if (SessionSkins[p] == NotCompiled)
            continue;
        if (p >= 1 && p < rosterEnd) {
            CompilePlayerModels(p, p);
        } else {
            glNewList(DisplayListBase + p, GL_COMPILE);
            glEndList();
            glNewList(DisplayListBase + BodyListOffset + p, GL_COMPILE);
            glEndList();
        }
        SessionSkins[p] = NotCompiled;
    }
}
