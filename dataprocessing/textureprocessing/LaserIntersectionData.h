#pragma once

#include "dataprocessing/textureprocessing/ILaserIntersectionData.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/system/Error.h"

ORVELLE_DECLARE_ERROR(CLaserIntersectionDataError, IScanOpDataError);

// The position planes of one sweep and the file that keeps them. The consolidation and the gap
// filling (LaserIntersectionDataPlanes.cpp) refine the planes in place.
class ORVELLE_API CLaserIntersectionData : public CRefIdentifiable, public ILaserIntersectionData
{
public:
    // No planes, size 0 x 0, interpolated and half resolution, pan multiplier 1, threshold not set.
    CLaserIntersectionData();
    ~CLaserIntersectionData() override;

    std::int32_t GetWidth() override;
    std::int32_t GetHeight() override;
    bool WriteToFile(const char* path) override;
    bool ReadFromFile(const char* path) override;

    std::uint32_t GetPlaneCount() const override;
    LaserPositionPlanes* GetPlanes(std::int32_t type) override;
    const LaserPositionPlanes* GetPlanes(std::int32_t type) const override;
    std::int32_t* GetPlane(std::uint32_t index, std::int32_t type) override;
    const std::int32_t* GetPlane(std::uint32_t index, std::int32_t type) const override;
    void Clear() override;
    void SetPlanes(std::optional<LaserPositionPlanes> planes, std::uint32_t count,
                   std::int32_t type) override;
    std::optional<LaserPositionPlanes> TakePlanes(std::int32_t type) override;
    void SetImageInfo(std::uint32_t width, std::uint32_t height, bool interpolated,
                      bool halfResolution) override;
    bool IsHalfResolution() const override;
    bool IsInterpolated() const override;
    std::int32_t GetPanMultiplier() const override;
    void SetPanMultiplier(std::int32_t multiplier) override;
    void SetPandriveThreshold(std::int32_t threshold) override;
    bool ConsolidatePlanes() override;
    void FillInTheBlanks() override;
    void AddFramePositions(std::int32_t start, std::int32_t end) override;
    void AddPanPosition(std::int32_t position) override;
    void ClearPanPositions() override;
    const std::set<std::int32_t>& GetPanPositions() const override;
    const std::vector<LaserFramePosition>& GetFramePositions() const override;

    // The pandrive threshold (INT_MAX while not set) and the window the last consolidation or gap
    // filling worked with, in stored position units.
    std::int32_t GetPandriveThreshold() const { return m_pandriveThreshold; }
    std::int32_t GetWindow() const { return m_window; }

private:
    // The array of type 1 or 2; null for any other type.
    std::optional<LaserPositionPlanes>* ArrayOf(std::int32_t type);
    const std::optional<LaserPositionPlanes>* ArrayOf(std::int32_t type) const;
    // Throws unless every present plane below the plane count holds width × height values.
    void CheckPlaneSizes(const char* operation) const;

    std::optional<LaserPositionPlanes> m_type1;
    std::optional<LaserPositionPlanes> m_type2;
    std::uint32_t m_planeCount = 0;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    bool m_interpolated = true;
    bool m_halfResolution = true;
    std::int32_t m_panMultiplier = 1;
    std::int32_t m_window = 0;
    // Flags of the gap filling: which neighbour values a plane's value already explains.
    std::vector<std::int32_t> m_claimedAbove;
    std::vector<std::int32_t> m_claimedBelow;
    std::set<std::int32_t> m_panPositions;
    std::vector<LaserFramePosition> m_framePositions;
    std::int32_t m_pandriveThreshold = INT_MAX;
};
