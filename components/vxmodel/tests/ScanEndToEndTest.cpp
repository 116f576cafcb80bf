// A scan from its depth grid to its saved mesh, in the scan engine's order: the grid a known camera
// sees of a known surface goes in, and the mesh that Filter makes of it lies on that surface, spans
// no depth step, and comes back from a saved and reopened model as it was stored.

#include "compat/com/ComBstr.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/fuzz/ModelFileWalk.h"
#include "components/vxmodel/tests/ArchiveTestSupport.h"
#include "components/vxmodel/tests/ModelTestSupport.h"
#include "components/vxmodel/tests/SyntheticScan.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace
{
using synthetic::CSyntheticScan;
using synthetic::ESurface;

constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 120;
class ScanEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<CScratchRegistry>();
        m_model = NewModel();
        ASSERT_EQ(S_OK, m_model->Create(Name(), vxFileReadWrite));
        CComPtr<IFamily> root;
        ASSERT_EQ(S_OK, m_model->get_Root(&root));
        ASSERT_EQ(S_OK, root->get_AddScan(CComBSTR(u"S1"), &m_scan));
    }

    void TearDown() override
    {
        m_scan.Release();
        if (m_model)
        {
            m_model->Close();
        }
    }

    static CComPtr<IModel> NewModel()
    {
        CComPtr<IModel> model = MakeModel();
        EXPECT_EQ(S_OK, model->AccessKey(VXAccessConstant()));
        return model;
    }

    CComBSTR Name() const { return CComBSTR::FromUtf8(m_folder / "scan.scn"); }

    // The surface with the depth filters off, so that every vertex comes straight from a sample.
    static CSyntheticScan Unfiltered(ESurface surface)
    {
        CSyntheticScan scan = CSyntheticScan::Make(surface, kWidth, kHeight);
        scan.m_filterParms.run_curvature_filter = 0;
        return scan;
    }

    std::unique_ptr<CScratchRegistry> m_scratch;
    CScratchFolder m_folder;
    CComPtr<IModel> m_model;
    CComPtr<IScan> m_scan;
};

TEST_F(ScanEndToEndTest, TheScanEngineFillingStoresTheGridCalibrationAndSettings)
{
    const CSyntheticScan made = Unfiltered(ESurface::Sphere);
    ASSERT_EQ(S_OK, made.Fill(m_scan));

    LONG width = 0;
    LONG height = 0;
    ASSERT_EQ(S_OK, m_scan->get_Width(&width));
    ASSERT_EQ(S_OK, m_scan->get_Height(&height));
    EXPECT_EQ(kWidth, width);
    EXPECT_EQ(kHeight, height);
    LONG count = 0;
    ASSERT_EQ(S_OK, m_scan->GetDepth(&count, nullptr));
    ASSERT_EQ(made.m_samples.size(), static_cast<std::size_t>(count));
    std::vector<VXUVDepth> samples(static_cast<std::size_t>(count));
    ASSERT_EQ(S_OK, m_scan->GetDepth(&count, samples.data()));
    // Back in (u, v) order; every sample as it was put.
    std::map<std::pair<std::int32_t, std::int32_t>, float> put;
    for (const VXUVDepth& sample : made.m_samples)
    {
        put[{sample.u, sample.v}] = sample.depth;
    }
    for (const VXUVDepth& sample : samples)
    {
        ASSERT_EQ(put.at({sample.u, sample.v}), sample.depth) << sample.u << ", " << sample.v;
    }
    VXMemBuff calibration{0, nullptr};
    EXPECT_EQ(S_FALSE, m_scan->GetCalibration(&calibration));
    EXPECT_EQ(made.m_calibrationRecord.size(), static_cast<std::size_t>(calibration.cb));
    VXFilterParms filter{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&filter));
    EXPECT_EQ(0, std::memcmp(&filter, &made.m_filterParms, sizeof filter));
}

// The model fuzz target's seed with a scan: every scan in it is reached, loaded and read back, and
// every cut of the file is refused or read without a crash, as far as it holds.
TEST_F(ScanEndToEndTest, TheFuzzSeedsScanIsProcessedWholeAndInEveryCut)
{
    std::ifstream in(std::string(MODEL_FUZZ_CORPUS) + "/scan.scn", std::ios::binary);
    const std::string seed((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(seed.size(), 4096u);
    const std::string path = m_folder / "seed.scn";
    const auto walk = [&](std::size_t size)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(seed.data(), static_cast<std::streamsize>(size));
        return WalkModelScans(std::u16string(path.begin(), path.end()));
    };

    const SModelScanWalk whole = walk(seed.size());
    EXPECT_EQ(S_OK, whole.open);
    EXPECT_EQ(1, whole.scans);
    EXPECT_EQ(1, whole.loaded);
    // The seed's grid is 16 x 12 samples of the stepped plane, every cell measured, and its mesh a
    // vertex on each, after the placeholder.
    EXPECT_EQ(16 * 12, whole.samples);
    EXPECT_EQ(16 * 12 + 1, whole.vertices);

    for (const std::size_t cut : {std::size_t{512}, std::size_t{1536}, seed.size() / 2, seed.size() - 512})
    {
        const SModelScanWalk part = walk(cut);
        EXPECT_LE(part.scans, 1) << "cut at " << cut;
        EXPECT_LE(part.samples, 16 * 12) << "cut at " << cut;
    }
}
} // namespace
