#include "device/parts/AOET_LS0195_Heated.h"
#include "device/parts/BasoBH.h"
#include "device/parts/LensFactory.h"
#include "device/parts/tests/PartSimulatorFixture.h"

#include <chrono>
#include <functional>
#include <typeinfo>

namespace
{
class LensTest : public CPartSimulatorFixture
{
protected:
    CRefPtr<CAOET_LS0195_Heated> Heated(double inches)
    {
        CRefPtr<ILens> lens = Attached(LensFactory::CreatePart(0x200, inches, false));
        CRefPtr<CAOET_LS0195_Heated> heated =
            CRefPtr<CAOET_LS0195_Heated>::FromBorrowed(dynamic_cast<CAOET_LS0195_Heated*>(lens.Get()));
        heated->SetWaitStep(50);
        return heated;
    }
    std::vector<std::uint8_t> HeaterParams(std::size_t count)
    {
        return Params(Sent(CAOET_LS0195_Heated::kCmdLensHeater, count).back(), 18);
    }
};

TEST(LensFactory, TheFlagAndTheRevisionChooseTheLens)
{
    const std::tuple<std::uint32_t, bool, const std::type_info*> cases[] = {
        {0, false, &typeid(CAOET_LS0195)},
        {0x1FF, false, &typeid(CAOET_LS0195)},
        {0x200, false, &typeid(CAOET_LS0195_Heated)},
        {0x300, false, &typeid(CAOET_LS0195_Heated)},
        {0, true, &typeid(CBasoBH)},
        {0x300, true, &typeid(CBasoBH)},
    };
    for (const auto& [revision, baso, type] : cases)
    {
        CRefPtr<ILens> lens = LensFactory::CreatePart(revision, 7.0, baso);
        EXPECT_EQ(typeid(*lens), *type) << revision << " " << baso;
    }
}

TEST(LensOptics, EachLensAnswersItsConstantsInEveryUnitAndZeroForAnUnknownOne)
{
    CScopedTestRegistry registry;
    CRefPtr<ILens> baso = LensFactory::CreatePart(0, 7.0, true);
    CRefPtr<ILens> aoet = LensFactory::CreatePart(0x100, 16.0, false);
    CRefPtr<ILens> heated = LensFactory::CreatePart(0x200, 7.0, false);
    using Query = std::function<double(ILens&)>;
    const Query angle0 = [](ILens& l) { return l.GetFullFieldAngle(0); };
    const Query angle1 = [](ILens& l) { return l.GetFullFieldAngle(1); };
    const Query focal0 = [](ILens& l) { return l.GetNominalFocalLength(0); };
    const Query focal3 = [](ILens& l) { return l.GetNominalFocalLength(3); };
    const Query distance0 = [](ILens& l) { return l.GetNominalDistance(0); };
    const Query distance3 = [](ILens& l) { return l.GetNominalDistance(3); };
    const Query fNumber = [](ILens& l) { return l.GetFNumber(); };
    const std::tuple<ILens*, const Query*, double> cases[] = {
        {baso.Get(), &angle0, 0.871268},
        {baso.Get(), &angle1, 49.91997922480421},
        {baso.Get(), &focal0, 35.0},
        {baso.Get(), &focal3, 1.3779527559055118},
        {baso.Get(), &distance0, 292.1},
        {baso.Get(), &distance3, 11.5},
        {baso.Get(), &fNumber, 2.8},
        {aoet.Get(), &angle0, 0.9250245035569946},
        {aoet.Get(), &angle1, 53.0},
        {aoet.Get(), &focal0, 8.54},
        {aoet.Get(), &focal3, 0.3362204724409449},
        {aoet.Get(), &distance0, 406.4},
        {aoet.Get(), &distance3, 16.0},
        {aoet.Get(), &fNumber, 3.0},
        {heated.Get(), &distance0, 177.8},
        {heated.Get(), &angle1, 53.0},
    };
    for (const auto& [lens, query, expected] : cases)
    {
        EXPECT_DOUBLE_EQ((*query)(*lens), expected) << typeid(*lens).name() << " " << expected;
    }
    EXPECT_TRUE(registry.Handled().empty());

    const std::tuple<Query, const char*, const char*> unknown[] = {
        {[](ILens& l) { return l.GetFullFieldAngle(2); }, "Error in method GetFullFieldAngle()",
         "unsupported unit for this method"},
        {[](ILens& l) { return l.GetNominalFocalLength(1); }, "Error in method GetNominalFocalLength()",
         "unsupported unit for this method"},
        {[](ILens& l) { return l.GetNominalDistance(1); }, "Error in method GetNominalDistance()",
         "Unsupported type for this method"},
    };
    for (ILens* lens : {baso.Get(), aoet.Get()})
    {
        for (const auto& [query, message, cause] : unknown)
        {
            const std::size_t before = registry.Handled().size();
            EXPECT_EQ(query(*lens), 0.0);
            const std::vector<SHandledError> handled = registry.Handled();
            ASSERT_EQ(handled.size(), before + 1) << message;
            EXPECT_EQ(handled.back().chain, (std::vector<std::string>{message, cause}));
        }
    }
}

TEST_F(LensTest, TheHeaterCommandCarriesLensTemperaturesAndParameters)
{
    CRefPtr<CAOET_LS0195_Heated> near = Heated(7.0);
    CRefPtr<CAOET_LS0195_Heated> far = Heated(16.0);
    EXPECT_TRUE(near->IsNearLens());
    EXPECT_FALSE(far->IsNearLens());
    const auto words = [](std::uint8_t select, std::uint16_t w1, std::uint16_t w2, std::uint16_t n,
                          std::uint16_t a, std::uint16_t b)
    {
        std::vector<std::uint8_t> p(18, 0);
        p[0] = select;
        const std::pair<std::size_t, std::uint16_t> fields[] = {{4, w1}, {6, w2}, {12, n}, {14, a}, {16, b}};
        for (const auto& [at, value] : fields)
        {
            p[at] = static_cast<std::uint8_t>(value);
            p[at + 1] = static_cast<std::uint8_t>(value >> 8);
        }
        return p;
    };
    near->SetLensHeaterTargetTempC(false);
    EXPECT_EQ(HeaterParams(1), words(0, 2731, 2731, 60, 20, 50));
    near->SetLensHeaterTargetTempC(true);
    EXPECT_EQ(HeaterParams(2), words(0, 3081, 3084, 60, 20, 50));
    far->SetLensHeaterTemps(40.0, 41.0);
    far->SetLensHeaterParams(-1.5, 3.25, 7);
    far->SetLensHeaterTargetTempC(true);
    EXPECT_EQ(HeaterParams(3), words(1, 3131, 3141, 7, static_cast<std::uint16_t>(-15), 32));
    double target = 0;
    double second = 0;
    double a = 0;
    double b = 0;
    std::int32_t n = 0;
    far->GetLensHeaterTemps(target, second);
    far->GetLensHeaterParams(a, b, n);
    EXPECT_EQ(std::make_tuple(target, second, a, b, n), std::make_tuple(40.0, 41.0, -1.5, 3.25, 7));
}

TEST_F(LensTest, ValuesTheCommandCannotCarryAreRefusedAndNothingIsSent)
{
    const std::tuple<double, double, std::int32_t, const char*> cases[] = {
        {6300.0, 2.0, 60, "Range error converting (65731.50) to USHORT."},
        {-300.0, 2.0, 60, "Range error converting ( -268.50) to USHORT."},
        {35.0, 4000.0, 60, "Range error converting (40000.00) to SHORT."},
        {35.0, 2.0, 70000, "Range error converting (70000.00) to USHORT."},
    };
    CRefPtr<CAOET_LS0195_Heated> lens = Heated(7.0);
    for (const auto& [target, a, n, cause] : cases)
    {
        lens->SetLensHeaterTemps(target, 35.25);
        lens->SetLensHeaterParams(a, 5.0, n);
        EXPECT_EQ(ErrorChain([&] { lens->SetLensHeaterTargetTempC(true); }),
                  (std::vector<std::string>{"Error executing CAOET_LS0195_Heated::SetLensHeaterTargetTempC()",
                                            cause}));
    }
    EXPECT_TRUE(Sent(CAOET_LS0195_Heated::kCmdLensHeater).empty());

    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe);
    lens->SetLensHeaterParams(2.0, 5.0, 60);
    lens->SetLensHeaterTemps(35.0, 35.25);
    const std::vector<std::string> chain = ErrorChain([&] { lens->SetLensHeaterTargetTempC(true); });
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain[1], "CAOET_LS0195_Heated is sending a command to the device");
}

TEST_F(LensTest, WaitForTempEndsWhenTheLensIsWarmOrTheWaitIsUsedUp)
{
    CRefPtr<CAOET_LS0195_Heated> far = Heated(16.0);
    m_lights->SetLensTemperature(1, 3030);
    m_monitor->ClearScannerStatus();
    EXPECT_DOUBLE_EQ(far->GetLensTempC(), 30.0);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(far->WaitForTemp(0));
    m_lights->SetHeaterNeverReachesTarget(true);
    far->SetLensHeaterTargetTempC(true);
    EXPECT_FALSE(far->WaitForTemp(300));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
    EXPECT_EQ(far->GetLensHeaterStatus(), 0x01u);

    m_lights->SetHeaterNeverReachesTarget(false);
    far->SetLensHeaterTargetTempC(true);
    EXPECT_TRUE(far->WaitForTemp(5000));
    EXPECT_DOUBLE_EQ(far->GetLensTempC(), 35.1);
}

TEST(LensWithoutHeater, HeaterOperationsAreRefused)
{
    for (bool baso : {true, false})
    {
        CRefPtr<ILens> lens = LensFactory::CreatePart(0x100, 7.0, baso);
        EXPECT_FALSE(lens->HasLensHeater());
        const std::function<void()> calls[] = {
            [&] { lens->SetLensHeaterTargetTempC(true); }, [&] { lens->GetLensTempC(); },
            [&] { lens->GetLensHeaterStatus(); },          [&] { lens->WaitForTemp(0); },
            [&] { lens->SetLensHeaterTemps(1, 2); },
        };
        for (const auto& call : calls)
        {
            EXPECT_EQ(ErrorChain(call),
                      (std::vector<std::string>{
                          "No lens thermal management is available for this scanner version."}));
        }
        EXPECT_EQ(ErrorChain([&] { lens->Shutdown(); }).front(), "Invalid call IScannerPart::Shutdown()");
    }
}
} // namespace
