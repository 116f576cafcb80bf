// Plane cuts of a scan's mesh: which sections are written, how a long one is split over two curve
// files, and that a cut on a full disk leaves the file it would replace as it was.

#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/tests/ScanGeometryFixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace
{
// The plane x = offset, its normal along x.
VXPlane CutAtX(float offset)
{
    return VXPlane{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, offset, 0, 0, 1};
}

std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

class CScanPlaneCutTest : public CScanGeometryFixture
{
protected:
    void SetUp() override
    {
        CScanGeometryFixture::SetUp();
        m_folder = fs::temp_directory_path() / ("planecut-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        CScan::SetPlaneCutFolder(m_folder.string());
    }
    void TearDown() override
    {
        CScan::SetPlaneCutFolder({});
        fs::remove_all(m_folder);
        CScanGeometryFixture::TearDown();
    }
    // The files of the folder by the three numbers of their names, plane and line first.
    std::map<std::string, std::vector<std::string>> Files() const
    {
        std::map<std::string, std::vector<std::string>> files;
        for (const auto& entry : fs::directory_iterator(m_folder))
        {
            files[entry.path().filename().string()] = Lines(entry.path());
        }
        return files;
    }

    fs::path m_folder;
};

TEST_F(CScanPlaneCutTest, ALongSectionIsSplitAfterItsPoint255)
{
    // 151 rows: the cut crosses 151 row edges and 150 diagonals, 301 points 0.5 apart.
    SetGrid(*m_scan, 3, 151, 0, 0);
    VXPlane plane = CutAtX(0.5f);
    ASSERT_EQ(S_OK, m_scan->PlaneCut(&plane, 0, 0));
    const auto files = Files();
    ASSERT_EQ(2u, files.size());
    const std::regex firstName("planecut_out_([0-9]+)_0_0\\.sldcrv");
    const std::regex secondName("planecut_out_0_0_([0-9]+)\\.sldcrv");
    std::smatch match;
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (const auto& [name, lines] : files)
    {
        if (std::regex_match(name, match, firstName))
        {
            first = lines;
        }
        else if (std::regex_match(name, match, secondName))
        {
            second = lines;
        }
    }
    // Points 1 to 255, then 255 to 300.
    ASSERT_EQ(255u, first.size());
    ASSERT_EQ(46u, second.size());
    EXPECT_EQ(first.back(), second.front());
    EXPECT_TRUE(first.front() == "0.5 149.5 0 " || first.front() == "0.5 0.5 0 ") << first.front();
}

TEST_F(CScanPlaneCutTest, EveryPlaneCutsOnceAndAMissWritesNothing)
{
    SetGrid(*m_scan, 6, 4, 0, 0);
    VXPlane plane = CutAtX(9);
    ASSERT_EQ(S_OK, m_scan->PlaneCut(&plane, 0, 0));
    EXPECT_TRUE(Files().empty());
    // Planes at x = 0.5, 1.5 and 2.5.
    plane = CutAtX(0.5f);
    ASSERT_EQ(S_OK, m_scan->PlaneCut(&plane, 2, 1));
    const auto files = Files();
    ASSERT_EQ(3u, files.size());
    std::set<std::string> xs;
    for (const auto& [name, lines] : files)
    {
        ASSERT_EQ(6u, lines.size()) << name;
        xs.insert(lines.front().substr(0, lines.front().find(' ')));
    }
    EXPECT_EQ((std::set<std::string>{"0.5", "1.5", "2.5"}), xs);
    EXPECT_EQ(vxErrorInvalidPointer, m_scan->PlaneCut(nullptr, 0, 0));
}

// A section of 3 points writes 2 lines; one of 2 points writes no file.
TEST_F(CScanPlaneCutTest, ShortSectionsWriteTheirLaterPointsOnly)
{
    SetGrid(*m_scan, 3, 2, 0, 0);
    VXPlane plane = CutAtX(0.5f);
    ASSERT_EQ(S_OK, m_scan->PlaneCut(&plane, 0, 0));
    const auto files = Files();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(2u, files.begin()->second.size());
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    // The plane x + y = 0.25 cuts one corner of the first triangle: two points.
    SetGrid(*m_scan, 2, 2, 0, 0);
    const float h = std::sqrt(0.5f);
    plane = VXPlane{0, 0, 1, 0, h, -h, 0, 0, h, h, 0, 0, 0.125f, 0.125f, 0, 1};
    ASSERT_EQ(S_OK, m_scan->PlaneCut(&plane, 0, 0));
    EXPECT_TRUE(Files().empty());
}

TEST_F(CScanPlaneCutTest, AFullDiskLeavesTheLastGoodFile)
{
    SetGrid(*m_scan, 3, 20, 0, 0);
    VXPlane plane = CutAtX(0.5f);
    ASSERT_EQ(S_OK, m_scan->PlaneCut(&plane, 0, 0));
    auto files = Files();
    ASSERT_EQ(1u, files.size());
    std::smatch match;
    const std::string name = files.begin()->first;
    ASSERT_TRUE(std::regex_match(name, match, std::regex("planecut_out_([0-9]+)_0_0\\.sldcrv")));
    const fs::path next =
        m_folder / ("planecut_out_" + std::to_string(std::stoi(match[1]) + 1) + "_0_0.sldcrv");
    std::ofstream(next) << "last good\n";

    const pid_t child = ::fork();
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::_exit(m_scan->PlaneCut(&plane, 0, 0) == S_OK ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(std::vector<std::string>{"last good"}, Lines(next));
    EXPECT_EQ(2u, Files().size()) << "no temporary file is left behind";
}
} // namespace

namespace
{
TEST_F(CScanPlaneCutTest, TurnedRepeatsCutAtTheirAngles)
{
    SetGrid(*m_scan, 11, 11, 0, 0);
    VXPlane plane = CutAtX(5.5f);
    plane.oj = 5.5f;
    ASSERT_EQ(S_OK, m_scan->PlaneCut(&plane, -2, 0.5f));
    std::set<int> planes;
    const std::regex name("planecut_out_[0-9]+_([0-9]+)_0\\.sldcrv");
    std::smatch match;
    for (const auto& [file, lines] : Files())
    {
        ASSERT_TRUE(std::regex_match(file, match, name)) << file;
        planes.insert(std::stoi(match[1]));
        // Every point lies on its plane: turned by a about z through (5.5, 5.5).
        const double a = 0.5 * std::stoi(match[1]);
        for (const std::string& line : lines)
        {
            double x = 0;
            double y = 0;
            ASSERT_EQ(2, std::sscanf(line.c_str(), "%lf %lf", &x, &y)) << line;
            EXPECT_NEAR(0.0, (x - 5.5) * std::cos(a) + (y - 5.5) * std::sin(a), 1e-3) << file << ": " << line;
        }
    }
    EXPECT_EQ((std::set<int>{0, 1, 2}), planes);
}
} // namespace
