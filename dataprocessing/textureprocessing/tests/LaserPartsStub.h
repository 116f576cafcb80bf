#pragma once

// Stand-ins for the laser planes and the layout while the calibration is tested on its own: they
// keep what the calibration hands them so tests can look at it.

#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/ILaserPlane.h"

#include <array>
#include <vector>

class CStubLaserPlane : public virtual CRefCounted, public ILaserPlane
{
public:
    std::int32_t GetIndex() override { return m_index; }
    void SetIndex(std::int32_t index) override { m_index = index; }
    void SetPandriveCount(std::int32_t stepsPerTurn) override { m_pandriveCount = stepsPerTurn; }
    std::int32_t SetGeometry(const double* dirA, const double*, const double* dirB, const double*,
                             const double* point, const double*, const double*, const double*) override
    {
        for (int i = 0; i < 4; ++i)
        {
            m_dirA[i] = dirA[i];
            m_dirB[i] = dirB[i];
            m_point[i] = point[i];
        }
        return 0;
    }
    void GetGeometry(double* dirA, double* dirAFalling, double* dirB, double* dirBFalling, double* point,
                     double* pointFalling) override
    {
        for (int i = 0; i < 4; ++i)
        {
            dirA[i] = dirAFalling[i] = m_dirA[i];
            dirB[i] = dirBFalling[i] = m_dirB[i];
            point[i] = pointFalling[i] = m_point[i];
        }
    }
    std::int32_t GetHomePosition() override { return 0; }
    void SetHomePosition(std::int32_t) override {}

    std::int32_t m_index = 0;
    std::int32_t m_pandriveCount = 0;
    std::array<double, 4> m_dirA = {};
    std::array<double, 4> m_dirB = {};
    std::array<double, 4> m_point = {0, 0, 0, 1};
};

class CStubLaserLayout : public virtual CRefCounted, public ILaserLayout
{
public:
    std::int32_t GetLaserCount() override { return static_cast<std::int32_t>(m_planes.size()); }
    std::int32_t GetActiveLaserCount() override { return 0; }
    std::int32_t GetSingleActiveLaser() override { return -1; }
    void GetPlane(CRefPtr<ILaserPlane>& plane, std::uint32_t index) override { plane = m_planes.at(index); }
    void GetPlaneById(CRefPtr<ILaserPlane>& plane, std::int32_t laserId) override
    {
        plane = nullptr;
        for (const auto& candidate : m_planes)
        {
            if (candidate->GetIndex() == laserId)
            {
                plane = candidate;
            }
        }
    }
    void SetMatchThreshold(std::int32_t) override {}
    std::int32_t GetMinSeparation() override { return -1; }
    void IdentifyPair(std::int32_t, std::int32_t&, std::int32_t&, std::int32_t&) override {}
    void SetPlanes(const std::vector<CRefPtr<ILaserPlane>>& planes) override
    {
        m_planes = planes;
        m_active.assign(planes.size(), true);
    }
    void SetActiveLasers(const std::vector<bool>& active) override { m_active = active; }
    const std::vector<bool>& GetActiveLasers() override { return m_active; }
    double GetMaxLaserAngleDifference() override { return 0.0; }

    std::vector<CRefPtr<ILaserPlane>> m_planes;
    std::vector<bool> m_active;
};
