#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/imaging/IImage.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/system/Error.h"

#include <array>
#include <cstdint>
#include <vector>

class ILaserCalibration;
class IScan;

ORVELLE_DECLARE_ERROR(CSFRError, CError);

// Evens out the lighting of a scan's colour texture. The shading field holds, for every texture
// pixel, how strongly the scanner's diffuse lights fall on the surface shown there (from the surface
// normal and the light positions), normalised to 0.4 .. 1.0; correcting a texture divides every
// colour plane by it, so surfaces turned away from the lights are brightened up to 2.5 times.
// A second, fixed correction (`RemoveVerticalVariations`) evens out the camera's fall-off by pixel
// position. One object serves one filtering run of one thread.
class CShadingFieldRemoval : public virtual CRefCounted
{
public:
    // What the field asks of a scan: its texture size, its mesh and the normals and points at
    // texture coordinates. `ComputeShadingField(IScan*)` answers it from the scan's own methods.
    class ISurface
    {
    public:
        virtual HRESULT get_Width(LONG* pWidth) = 0;
        virtual HRESULT get_Height(LONG* pHeight) = 0;
        virtual HRESULT LoadTopology(LONG bLUT) = 0;
        virtual HRESULT UnloadTopology(LONG bWrite) = 0;
        virtual HRESULT GetMatrixDimensions(LONG* pWidth, LONG* pHeight, LONG* pLeft, LONG* pRight,
                                            LONG* pTop, LONG* pBottom, LONG* pUStep, LONG* pVStep) = 0;
        virtual HRESULT NormalT(float tu, float tv, float normal[3]) = 0;
        virtual HRESULT EvaluateT(float tu, float tv, float point[3], float normal[3]) = 0;

    protected:
        ~ISurface() = default;
    };

    // A light: its position (or, for a directional light, the direction it shines from) in the
    // scan's frame; the fourth value is kept 0.
    using Position = std::array<double, 4>;
    enum LightType : std::int32_t
    {
        kPointLight = 0,
        kDirectionalLight = 1,
    };

    CShadingFieldRemoval();
    ~CShadingFieldRemoval() override;

    // No lights, no field, smoothing level 0.
    virtual void Reset();
    virtual void SetIntensity(float intensity);
    // Replaces the lights by two columns of `lightsPerColumn` (at least 2) point lights placed
    // around the camera of the scan's laser calibration.
    virtual void SetLightsFromCalibration(ILaserCalibration* calibration, std::uint32_t lightsPerColumn);
    // Replaces the lights; positions, weights and types each hold count entries.
    virtual void SetLights(const Position* positions, const float* weights, const std::int32_t* types,
                           std::uint32_t count);
    // Builds the shading field of the scan's texture; false when the scan has no texture size or no
    // usable mesh, or when no light reaches the surface.
    virtual bool ComputeShadingField(IScan* scan);
    // Divides every plane of an 8-bit planar image by the shading field, resized to the image.
    virtual void CorrectImage(IImage<std::uint8_t>* image);
    // Divides an 8-bit planar image by the camera's fixed fall-off at its nominal depth; cropColumn
    // and cropRow place the image's first pixel in the full camera image.
    virtual void RemoveVerticalVariations(IImage<std::uint8_t>* image, double nominalDepth,
                                          std::int32_t cropColumn, std::int32_t cropRow);
    virtual void SetSmoothingLevel(std::int32_t level);

    bool ComputeShadingField(ISurface& surface);
    // Scales the field so its largest value maps to 1 / 0.95 of itself, then limits it to 0.4 .. 1;
    // unsampled pixels become 1. False when the largest value is below FLT_EPSILON.
    bool NormalizeSFR();

    // Two columns of lights around a camera at (cx, cy, cz), as SetLightsFromCalibration places them.
    void SetLightsAroundCamera(double cx, double cy, double cz, std::uint32_t lightsPerColumn);
    // How often the sample grid is convolved: at a smoothing level and with the matrix's larger step.
    static int SmoothingPasses(std::int32_t smoothingLevel, std::int32_t largerStep);

    std::uint32_t LightCount() const { return m_lightCount; }
    const std::vector<Position>& LightPositions() const { return m_positions; }
    const std::vector<Position>& LightDirections() const { return m_directions; }
    const std::vector<float>& LightWeights() const { return m_weights; }
    const std::vector<std::int32_t>& LightTypes() const { return m_types; }
    bool AllDirectional() const { return m_bAllDirectional; }
    bool Computed() const { return m_bComputed; }
    float Intensity() const { return m_intensity; }
    float NominalDepth() const { return m_nominalDepth; }
    std::int32_t SmoothingLevel() const { return m_smoothingLevel; }
    // Null before ComputeShadingField and after Reset.
    const CPlanarRGBImage<float>* ShadingField() const { return m_field.Get(); }

private:
    // The sample grid on the texture: the matrix area clipped to the field, and the steps between
    // samples in texture pixels.
    struct SFieldGrid
    {
        std::int64_t left, right, top, bottom, stepU, stepV;
    };

    float& FieldAt(std::int64_t u, std::int64_t v);
    // The light each sample of the grid receives; -1 stays where the scan answers no normal.
    void SampleLighting(ISurface& surface, const SFieldGrid& grid);
    void SmoothSamples(const SFieldGrid& grid, std::int32_t largerStep);
    // Bilinear fill of every block between four samples; a missing corner takes the mean of the others.
    void FillBetweenSamples(const SFieldGrid& grid);

    bool m_bComputed = false;
    CRefPtr<CPlanarRGBImage<float>> m_field;
    std::vector<Position> m_positions;
    std::vector<Position> m_directions;
    std::vector<float> m_weights;
    std::vector<std::int32_t> m_types;
    std::uint32_t m_lightCount = 0;
    bool m_bAllDirectional = true;
    float m_intensity = 1.0f;
    float m_nominalDepth = 0.0f;
    std::int32_t m_smoothingLevel = 0;
};
