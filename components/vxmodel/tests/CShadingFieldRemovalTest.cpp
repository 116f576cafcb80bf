// Shading-field removal: the lights it places, the smoothing it runs, its failure table, a shaded
// surface it evens out, the camera fall-off it divides out, and the scan it asks.

#include "components/vxmodel/CShadingFieldRemoval.h"

#include "components/vxmodel/tests/ScanTestAccess.h"
#include "dataprocessing/textureprocessing/LaserCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Vector = std::array<float, 3>;

// A scan as the field sees it: a texture of width x height pixels, a matrix area with its step, and
// a surface given by functions of the texture coordinate. Counts the mesh loads and every query.
class CFakeSurface final : public CShadingFieldRemoval::ISurface
{
public:
    LONG width = 64, height = 48;
    LONG left = 2, right = 62, top = 3, bottom = 45, step = 1;
    HRESULT widthResult = S_OK, dimensionsResult = S_OK, loadResult = S_OK;
    std::function<Vector(float, float)> normalAt = [](float, float) { return Vector{0, 0, 1}; };
    std::function<Vector(float, float)> pointAt = [](float, float) { return Vector{0, 0, 0}; };
    int loads = 0, unloads = 0;
    float largestU = -1, largestV = -1;

    HRESULT get_Width(LONG* pWidth) override
    {
        *pWidth = width;
        return widthResult;
    }
    HRESULT get_Height(LONG* pHeight) override
    {
        *pHeight = height;
        return S_OK;
    }
    HRESULT LoadTopology(LONG) override
    {
        ++loads;
        return loadResult;
    }
    HRESULT UnloadTopology(LONG) override
    {
        ++unloads;
        return S_OK;
    }
    HRESULT GetMatrixDimensions(LONG* pWidth, LONG* pHeight, LONG* pLeft, LONG* pRight, LONG* pTop,
                                LONG* pBottom, LONG* pUStep, LONG* pVStep) override
    {
        *pWidth = (right - left) / std::max(step, LONG{1}) + 1;
        *pHeight = (bottom - top) / std::max(step, LONG{1}) + 1;
        *pLeft = left;
        *pRight = right;
        *pTop = top;
        *pBottom = bottom;
        *pUStep = *pVStep = step;
        return dimensionsResult;
    }
    HRESULT NormalT(float tu, float tv, float normal[3]) override
    {
        Note(tu, tv);
        const Vector n = normalAt(tu, tv);
        std::copy(n.begin(), n.end(), normal);
        return S_OK;
    }
    HRESULT EvaluateT(float tu, float tv, float point[3], float normal[3]) override
    {
        const Vector p = pointAt(tu, tv);
        std::copy(p.begin(), p.end(), point);
        return NormalT(tu, tv, normal);
    }

private:
    void Note(float tu, float tv)
    {
        largestU = std::max(largestU, tu);
        largestV = std::max(largestV, tv);
    }
};

CRefPtr<CPlanarRGBImage<std::uint8_t>>
MakeImage(std::uint32_t width, std::uint32_t height,
          const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& value, std::uint32_t planes = 3)
{
    CRefPtr<CPlanarRGBImage<std::uint8_t>> image = new CPlanarRGBImage<std::uint8_t>(planes, width, height);
    for (std::uint32_t p = 0; p < planes; ++p)
    {
        for (std::uint32_t y = 0; y < height; ++y)
        {
            for (std::uint32_t x = 0; x < width; ++x)
            {
                image->GetPlane(p)[y * image->GetPitch() + x] = value(x, y);
            }
        }
    }
    return image;
}

std::uint8_t Pixel(const CPlanarRGBImage<std::uint8_t>& image, std::uint32_t plane, std::uint32_t x,
                   std::uint32_t y)
{
    return image.GetPlane(plane)[y * image.GetPitch() + x];
}

float FieldValue(const CShadingFieldRemoval& sfr, std::uint32_t x, std::uint32_t y)
{
    const CPlanarRGBImage<float>* field = sfr.ShadingField();
    return field->GetPlane(0)[y * (field->GetPitch() / sizeof(float)) + x];
}

// The message of the CError the work raises; "<no error>" when it raises none.
std::string ErrorOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (CError* error)
    {
        std::string text = error->GetMessage();
        delete error;
        return text;
    }
    return "<no error>";
}

// One directional light straight along +z.
void LightFromAbove(CShadingFieldRemoval& sfr)
{
    const CShadingFieldRemoval::Position position = {0, 0, 5, 0};
    const float weight = 1.0f;
    const std::int32_t type = CShadingFieldRemoval::kDirectionalLight;
    sfr.SetLights(&position, &weight, &type, 1);
}

TEST(CShadingFieldRemovalTest, ConstructionHoldsOneDirectionalLightAndResetDropsLightsAndField)
{
    CShadingFieldRemoval sfr;
    ASSERT_EQ(sfr.LightCount(), 1u);
    EXPECT_EQ(sfr.LightTypes()[0], CShadingFieldRemoval::kDirectionalLight);
    EXPECT_EQ(sfr.LightWeights()[0], 1.0f);
    EXPECT_TRUE(sfr.AllDirectional());
    EXPECT_EQ(sfr.Intensity(), 1.0f);
    EXPECT_EQ(sfr.SmoothingLevel(), 0);
    EXPECT_FALSE(sfr.Computed());

    CFakeSurface surface;
    LightFromAbove(sfr);
    sfr.SetSmoothingLevel(3);
    ASSERT_TRUE(sfr.ComputeShadingField(surface));
    sfr.Reset();
    EXPECT_EQ(sfr.LightCount(), 0u);
    EXPECT_TRUE(sfr.LightPositions().empty());
    EXPECT_EQ(sfr.ShadingField(), nullptr);
    EXPECT_FALSE(sfr.Computed());
    EXPECT_TRUE(sfr.AllDirectional());
    EXPECT_EQ(sfr.SmoothingLevel(), 0);
}

TEST(CShadingFieldRemovalTest, FiveLightsPerColumnStandInTwoColumnsAroundTheCamera)
{
    const double cx = 0.5, cy = 2.0, cz = 9.0;
    CShadingFieldRemoval sfr;
    sfr.SetLightsAroundCamera(cx, cy, cz, 5);
    ASSERT_EQ(sfr.LightCount(), 10u);
    EXPECT_FALSE(sfr.AllDirectional());
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        const double a = cy - 5.952755905511811 + i * (5.952755905511811 - 0.4133858267716536) / 4;
        const float weight = (i == 0 || i == 4) ? 1.25f : 1.0f;
        for (std::uint32_t light : {i, i + 5})
        {
            SCOPED_TRACE(light);
            EXPECT_NEAR(sfr.LightPositions()[light][0], a, 1e-12);
            EXPECT_NEAR(sfr.LightPositions()[light][2], cz - 1.7755905511811025, 1e-12);
            EXPECT_EQ(sfr.LightPositions()[light][3], 0.0);
            EXPECT_EQ(sfr.LightWeights()[light], weight);
            EXPECT_EQ(sfr.LightTypes()[light], CShadingFieldRemoval::kPointLight);
        }
        EXPECT_NEAR(sfr.LightPositions()[i][1], 4.133858267716536 - cx + 1, 1e-12);
        EXPECT_NEAR(sfr.LightPositions()[i + 5][1], -cx - 1.968503937007874 - 1, 1e-12);
    }
    EXPECT_NEAR(sfr.LightPositions()[4][0], cy - 0.4133858267716536, 1e-12);

    // A calibration without a camera translation places them around the origin.
    CRefPtr<CLaserCalibration> calibration = new CLaserCalibration();
    sfr.SetLightsFromCalibration(calibration.Get(), 5);
    ASSERT_EQ(sfr.LightCount(), 10u);
    EXPECT_NEAR(sfr.LightPositions()[0][0], -5.952755905511811, 1e-12);
    EXPECT_NEAR(sfr.LightPositions()[0][1], 5.133858267716536, 1e-12);
}

TEST(CShadingFieldRemovalTest, LightDirectionsAreUnitPositionsAndSettingLightsClearsTheField)
{
    const CShadingFieldRemoval::Position positions[] = {{3, 0, 4, 7}, {1e-16, 0, 0, 0}, {0, -2, 0, 0}};
    const float weights[] = {1.0f, 0.5f, 2.0f};
    const std::int32_t directional[] = {1, 1, 1};
    const std::int32_t mixed[] = {1, 0, 1};

    CShadingFieldRemoval sfr;
    CFakeSurface surface;
    sfr.ComputeShadingField(surface);
    ASSERT_TRUE(sfr.Computed());
    sfr.SetLights(positions, weights, directional, 3);
    EXPECT_FALSE(sfr.Computed());
    EXPECT_TRUE(sfr.AllDirectional());
    EXPECT_EQ(sfr.LightPositions()[0][3], 0.0); // the fourth value is not taken
    EXPECT_NEAR(sfr.LightDirections()[0][0], 0.6, 1e-15);
    EXPECT_NEAR(sfr.LightDirections()[0][2], 0.8, 1e-15);
    EXPECT_EQ(sfr.LightDirections()[1][0], 1e-16); // too short to scale: kept
    EXPECT_EQ(sfr.LightDirections()[2][1], -1.0);
    sfr.SetLights(positions, weights, mixed, 3);
    EXPECT_FALSE(sfr.AllDirectional());
}

TEST(CShadingFieldRemovalTest, SmoothingPassesFollowTheLevelAndTheMatrixStep)
{
    struct Case
    {
        std::int32_t level, step;
        int passes;
    };
    const Case cases[] = {
        {0, 1, 4}, // 3, and one more for a step of 1 at level 0 or 1
        {1, 1, 4},
        {0, 2, 3},
        {2, 1, 2},
        {3, 1, 2},
        {5, 1, 1},
        {6, 1, 0},
        {7, 1, 0},
        {9, 1, 0},
        {-5, 1, 4}, // below the range: as level 0, not 6 passes and more
        {-2147483647 - 1, 2, 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CShadingFieldRemoval::SmoothingPasses(c.level, c.step), c.passes)
            << "level " << c.level << " step " << c.step;
    }
}

// A checkerboard of light: smoothing changes the samples only when the grid has more than 6 samples
// each way and the level asks for it.
TEST(CShadingFieldRemovalTest, SampleGridsOfSixOrFewerSamplesOrLevelSevenAreNotSmoothed)
{
    struct Case
    {
        LONG right, bottom;
        std::int32_t level;
        bool smoothed;
    };
    const Case cases[] = {
        {2 + 6 * 6, 3 + 6 * 6, 0, true},  // 7 x 7 samples
        {2 + 5 * 6, 3 + 6 * 6, 0, false}, // 6 across
        {2 + 6 * 6, 3 + 5 * 6, 0, false}, // 6 down
        {2 + 6 * 6, 3 + 6 * 6, 7, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.right << " " << c.bottom << " level " << c.level);
        CFakeSurface surface;
        surface.right = c.right;
        surface.bottom = c.bottom;
        surface.normalAt = [](float u, float v)
        {
            const bool lit = (static_cast<int>(u) / 6 + static_cast<int>(v) / 6) % 2 == 0;
            return lit ? Vector{0, 0, 1} : Vector{0, 0.6f, 0.8f};
        };
        CShadingFieldRemoval sfr;
        LightFromAbove(sfr);
        sfr.SetSmoothingLevel(c.level);
        ASSERT_TRUE(sfr.ComputeShadingField(surface));
        // Unsmoothed, a sample keeps its own light (1 or 0.8, over 0.95) after the mirror.
        bool changed = false;
        for (LONG v = surface.top; v <= surface.bottom; v += 6)
        {
            for (LONG u = surface.left; u <= surface.right; u += 6)
            {
                const float own = surface.normalAt(u, v)[2] / 0.95f;
                const float expected = std::min(own, 1.0f);
                changed |= std::fabs(FieldValue(sfr, u, surface.height - 1 - v) - expected) > 1e-4f;
            }
        }
        EXPECT_EQ(changed, c.smoothed);
    }
}

TEST(CShadingFieldRemovalTest, FailureTable)
{
    struct Case
    {
        const char* name;
        std::function<void(CShadingFieldRemoval&)> work;
        const char* message;
    };
    auto computeWith = [](std::function<void(CFakeSurface&)> change)
    {
        return [change](CShadingFieldRemoval& sfr)
        {
            CFakeSurface surface;
            change(surface);
            sfr.ComputeShadingField(surface);
        };
    };
    auto computed = [](CShadingFieldRemoval& sfr)
    {
        CFakeSurface surface;
        ASSERT_TRUE(sfr.ComputeShadingField(surface));
    };
    const Case cases[] = {
        {"matrix narrower than its step",
         computeWith([](CFakeSurface& s) { s.step = 8, s.right = s.left + 7; }),
         "Wrong data step given by Scan Model in ComputeShadingField()"},
        {"matrix lower than its step", computeWith([](CFakeSurface& s) { s.bottom = s.top; }),
         "Wrong data step given by Scan Model in ComputeShadingField()"},
        {"texture too large for one buffer",
         computeWith([](CFakeSurface& s) { s.width = s.height = 2000000000; }),
         "Out of memory allocating SFR image"},
        {"normalise without a field", [](CShadingFieldRemoval& sfr) { sfr.NormalizeSFR(); },
         "NULL SFR matrix in CShadingFieldRemoval::NormalizeSFR()."},
        {"correct before computing",
         [](CShadingFieldRemoval& sfr)
         { sfr.CorrectImage(MakeImage(4, 4, [](auto, auto) { return 9; }).Get()); },
         "SFR not computed before attempting to correct image"},
        {"correct after a computation that made no field",
         [](CShadingFieldRemoval& sfr)
         {
             CFakeSurface surface;
             surface.width = 0;
             sfr.ComputeShadingField(surface);
             sfr.CorrectImage(MakeImage(4, 4, [](auto, auto) { return 9; }).Get());
         },
         "NULL SFR matrix in CShadingFieldRemoval::NormalizeSFR()."},
        {"correct a null image",
         [&](CShadingFieldRemoval& sfr)
         {
             computed(sfr);
             sfr.CorrectImage(nullptr);
         },
         "Could not convert input image to SFR. It might be NULL."},
        {"correct an empty image",
         [&](CShadingFieldRemoval& sfr)
         {
             computed(sfr);
             CRefPtr<CPlanarRGBImage<std::uint8_t>> empty = new CPlanarRGBImage<std::uint8_t>(3);
             sfr.CorrectImage(empty.Get());
         },
         "Could not convert input image to SFR. It might be NULL."},
        {"correct an interleaved image",
         [&](CShadingFieldRemoval& sfr)
         {
             computed(sfr);
             auto image = MakeImage(
                 4, 4, [](auto, auto) { return 9; }, 1);
             image->SetInterlaced(true, 3);
             sfr.CorrectImage(image.Get());
         },
         "Could not convert input image to SFR. It might be NULL."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CShadingFieldRemoval sfr;
        LightFromAbove(sfr);
        EXPECT_EQ(ErrorOf([&] { c.work(sfr); }), c.message);
    }
}

TEST(CShadingFieldRemovalTest, ScansWithoutTextureMatrixOrLightGiveNoFieldAndGiveTheMeshBack)
{
    struct Case
    {
        const char* name;
        std::function<void(CFakeSurface&)> change;
        int loads;
    };
    const Case cases[] = {
        {"no width", [](CFakeSurface& s) { s.width = 0; }, 0},
        {"negative height", [](CFakeSurface& s) { s.height = -4; }, 0},
        {"width query fails", [](CFakeSurface& s) { s.widthResult = E_FAIL; }, 0},
        {"matrix query fails", [](CFakeSurface& s) { s.dimensionsResult = E_FAIL; }, 1},
        {"step 0", [](CFakeSurface& s) { s.step = 0; }, 1},
        {"negative left", [](CFakeSurface& s) { s.left = -1; }, 1},
        {"matrix beyond the texture", [](CFakeSurface& s) { s.left = s.width, s.right = s.width + 10; }, 1},
        {"every surface turned away",
         [](CFakeSurface& s) { s.normalAt = [](float, float) {
                                   return Vector{0, 0, -1};
                               }; }, 1},
        {"normals not numbers",
         [](CFakeSurface& s) { s.normalAt = [](float, float) {
                                   return Vector{NAN, 0, 1};
                               }; }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFakeSurface surface;
        c.change(surface);
        CShadingFieldRemoval sfr;
        LightFromAbove(sfr);
        EXPECT_FALSE(sfr.ComputeShadingField(surface));
        EXPECT_TRUE(sfr.Computed());
        EXPECT_EQ(surface.loads, c.loads);
        EXPECT_EQ(surface.unloads, c.loads);
    }

    // The mesh goes back after a failure too, and a mesh the scan did not load is not unloaded.
    CFakeSurface narrow;
    narrow.bottom = narrow.top;
    CShadingFieldRemoval sfr;
    LightFromAbove(sfr);
    EXPECT_NE(ErrorOf([&] { sfr.ComputeShadingField(narrow); }), "<no error>");
    EXPECT_EQ(narrow.unloads, 1);
    CFakeSurface unloaded;
    unloaded.loadResult = S_FALSE;
    EXPECT_TRUE(sfr.ComputeShadingField(unloaded));
    EXPECT_EQ(unloaded.unloads, 0);
}

TEST(CShadingFieldRemovalTest, MatrixAreaReachingPastTheTextureIsSampledOnlyOnIt)
{
    CFakeSurface surface;
    surface.right = surface.width + 40;
    surface.bottom = surface.height + 40;
    CShadingFieldRemoval sfr;
    LightFromAbove(sfr);
    ASSERT_TRUE(sfr.ComputeShadingField(surface));
    EXPECT_LT(surface.largestU, static_cast<float>(surface.width));
    EXPECT_LT(surface.largestV, static_cast<float>(surface.height));
    EXPECT_EQ(sfr.ShadingField()->GetWidth(), static_cast<std::uint32_t>(surface.width));
}

// A plane 6 inches before the camera lit by the scanner's two columns of lights: a texture shaded
// as the lights shade the plane becomes even (190, to within 3 grey levels) over the whole matrix
// area, its last row and column included; pixels outside the area stay as they were.
TEST(CShadingFieldRemovalTest, ShadedPlaneBecomesEvenlyBright)
{
    CFakeSurface surface;
    surface.pointAt = [](float u, float v) { return Vector{-9 + 12 * u / 64, -5 + 14 * v / 48, -6}; };
    CShadingFieldRemoval sfr;
    sfr.SetLightsAroundCamera(0, 0, 0, 5);
    sfr.SetSmoothingLevel(7);

    // The light the plane receives, as a fraction of the brightest.
    auto light = [&](float u, float v)
    {
        const Vector p = surface.pointAt(u, v);
        double sum = 0;
        for (std::uint32_t k = 0; k < sfr.LightCount(); ++k)
        {
            const auto& l = sfr.LightPositions()[k];
            const double d = std::sqrt((l[0] - p[0]) * (l[0] - p[0]) + (l[1] - p[1]) * (l[1] - p[1]) +
                                       (l[2] - p[2]) * (l[2] - p[2]));
            sum += sfr.LightWeights()[k] * (l[2] - p[2]) / d;
        }
        return sum;
    };
    double brightest = 0, darkest = 1e9;
    for (LONG v = surface.top; v <= surface.bottom; ++v)
    {
        for (LONG u = surface.left; u <= surface.right; ++u)
        {
            brightest = std::max(brightest, light(u, v));
            darkest = std::min(darkest, light(u, v));
        }
    }
    ASSERT_LT(darkest / brightest, 0.8); // the shading is there to remove
    // Texture row y shows the surface at texture v = height - 1 - y.
    auto image = MakeImage(64, 48,
                           [&](std::uint32_t x, std::uint32_t y)
                           {
                               const bool inside = static_cast<LONG>(x) >= surface.left &&
                                                   static_cast<LONG>(x) <= surface.right &&
                                                   47 - static_cast<LONG>(y) >= surface.top &&
                                                   47 - static_cast<LONG>(y) <= surface.bottom;
                               return inside ? static_cast<std::uint8_t>(200 * light(x, 47 - y) / brightest)
                                             : std::uint8_t{77};
                           });

    ASSERT_TRUE(sfr.ComputeShadingField(surface));
    sfr.CorrectImage(image.Get());
    for (std::uint32_t y = 0; y < 48; ++y)
    {
        for (std::uint32_t x = 0; x < 64; ++x)
        {
            const LONG v = 47 - static_cast<LONG>(y);
            const bool inside = static_cast<LONG>(x) >= surface.left &&
                                static_cast<LONG>(x) <= surface.right && v >= surface.top &&
                                v <= surface.bottom;
            for (std::uint32_t plane = 0; plane < 3; ++plane)
            {
                if (inside)
                {
                    // The brightest twentieth of the field is left at 1, so it keeps its own light.
                    const double even = std::max(190.0, 200 * light(x, v) / brightest);
                    EXPECT_NEAR(Pixel(*image, plane, x, y), even, 3) << x << "," << y;
                }
                else
                {
                    EXPECT_EQ(Pixel(*image, plane, x, y), 77) << x << "," << y;
                }
            }
        }
    }
}

// Surfaces turned far from the light are brightened by at most 2.5 times, saturating at 255.
TEST(CShadingFieldRemovalTest, DarkestSurfacesAreBrightenedTwoAndAHalfTimesAtMost)
{
    CFakeSurface surface;
    surface.normalAt = [](float u, float) { return u < 32 ? Vector{0, 0, 1} : Vector{0.98f, 0, 0.2f}; };
    CShadingFieldRemoval sfr;
    LightFromAbove(sfr);
    sfr.SetSmoothingLevel(7);
    ASSERT_TRUE(sfr.ComputeShadingField(surface));
    auto image = MakeImage(64, 48, [](std::uint32_t x, std::uint32_t) { return x % 2 ? 40 : 120; });
    sfr.CorrectImage(image.Get());
    for (std::uint32_t x : {10u, 11u, 50u, 51u})
    {
        const std::uint8_t expected = x < 32 ? (x % 2 ? 40 : 120) : (x % 2 ? 100 : 255);
        EXPECT_EQ(Pixel(*image, 1, x, 20), expected) << x;
    }
}

TEST(CShadingFieldRemovalTest, CameraFallOffUsesTheCoefficientsOfTheNearerDepth)
{
    const double setA[] = {0.33474335344073, 0.00050062955227, 0.00082700963637, -3.4290398e-07,
                           -3.5879615e-07};
    const double setB[] = {0.4684736653771, 0.00045779509068, 0.00064045804367, -3.5193977e-07,
                           -2.7624253e-07};
    struct Case
    {
        double depth;
        const double* gains;
    };
    const Case cases[] = {{12.5, setB}, {13.0, setA}, {7.0, setB}, {18.0, setA}, {3.0, setB}};
    const std::int32_t cropColumn = 300, cropRow = 200;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        auto image = MakeImage(5, 4, [](auto, auto) { return 100; });
        CShadingFieldRemoval sfr;
        sfr.RemoveVerticalVariations(image.Get(), c.depth, cropColumn, cropRow);
        EXPECT_EQ(sfr.NominalDepth(), static_cast<float>(c.depth));
        for (std::uint32_t y = 0; y < 4; ++y)
        {
            for (std::uint32_t x = 0; x < 5; ++x)
            {
                const double X = cropColumn + x, Y = cropRow + y;
                const float gain = static_cast<float>(c.gains[0] + c.gains[1] * X + c.gains[2] * Y +
                                                      c.gains[3] * X * X + c.gains[4] * Y * Y);
                const auto expected = static_cast<std::uint8_t>(std::min(255.0f, 100.0f / gain));
                EXPECT_EQ(Pixel(*image, 2, x, y), expected) << x << "," << y;
            }
        }
    }

    // Images it cannot divide are left alone, and their depth is not taken.
    CShadingFieldRemoval sfr;
    auto interleaved = MakeImage(
        4, 4, [](auto, auto) { return 100; }, 1);
    interleaved->SetInterlaced(true, 3);
    CRefPtr<CPlanarRGBImage<std::uint8_t>> empty = new CPlanarRGBImage<std::uint8_t>(3);
    sfr.RemoveVerticalVariations(interleaved.Get(), 13.0, 0, 0);
    sfr.RemoveVerticalVariations(empty.Get(), 13.0, 0, 0);
    sfr.RemoveVerticalVariations(nullptr, 13.0, 0, 0);
    EXPECT_EQ(Pixel(*interleaved, 0, 3, 3), 100);
    EXPECT_EQ(sfr.NominalDepth(), 0.0f);
}

using CShadingFieldRemovalScanTest = CScanTest;

// A scan asked through its own methods: one without a texture size gives no field.
TEST_F(CShadingFieldRemovalScanTest, ScanWithoutTextureGivesNoField)
{
    CShadingFieldRemoval sfr;
    LightFromAbove(sfr);
    EXPECT_FALSE(sfr.ComputeShadingField(static_cast<IScan*>(nullptr)));
    EXPECT_TRUE(sfr.Computed());
    EXPECT_FALSE(sfr.ComputeShadingField(static_cast<IScan*>(m_scan)));
    EXPECT_EQ(sfr.ShadingField(), nullptr);
}
} // namespace
