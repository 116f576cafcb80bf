#include "device/parts/ADCFactory.h"
#include "device/parts/ADCZoran4200.h"
#include "device/parts/ADC_CCDFactory.h"
#include "device/parts/IImageSensor.h"
#include "device/parts/Omni3620ADC.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedSensors.h"

#include <array>
#include <typeinfo>

namespace
{
using Gains = std::array<float, 3>;
using Offsets = std::array<float, 4>;

Gains GainsOf(IAnalogDigitalConverter& adc)
{
    Gains g{};
    adc.GetCurrentGain(g[0], g[1], g[2]);
    return g;
}

Offsets OffsetsOf(IAnalogDigitalConverter& adc)
{
    Offsets o{};
    adc.GetCurrentOffset(o[0], o[1], o[2], o[3]);
    return o;
}

class AnalogDigitalConverterTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_sensors = std::make_unique<CSimulatedSensors>(*m_scanner);
    }
    void TearDown() override
    {
        CPartSimulatorFixture::TearDown();
        m_sensors.reset();
    }

    std::unique_ptr<CSimulatedSensors> m_sensors;
};

TEST(AnalogDigitalConverterFactories, OnlyRevisionOneHasThePlainFrontEnd)
{
    const std::pair<std::uint32_t, const std::type_info*> cases[] = {{0, &typeid(COmni3620ADC)},
                                                                     {1, &typeid(CADC)},
                                                                     {0x100, &typeid(COmni3620ADC)},
                                                                     {0x300, &typeid(COmni3620ADC)}};
    for (const auto& [revision, type] : cases)
    {
        CRefPtr<IAnalogDigitalConverter> adc = ADCFactory::CreatePart(revision);
        EXPECT_EQ(typeid(*adc), *type) << revision;
        CRefPtr<IAnalogDigitalConverter> second = ADC_CCDFactory::CreatePart(revision);
        EXPECT_EQ(typeid(*second), typeid(CADCZoran4200));
    }
}

TEST(AnalogDigitalConverterSettings, GainsAndOffsetsOutsideTheirRangesAreRefusedAndNothingIsKept)
{
    CRefPtr<IAnalogDigitalConverter> area = ADCFactory::CreatePart(0);
    CRefPtr<IAnalogDigitalConverter> line = ADC_CCDFactory::CreatePart(0);
    const std::tuple<IAnalogDigitalConverter*, Gains, std::vector<std::string>> cases[] = {
        {area.Get(), {0.34f, 1.0f, 3.0f}, {}},
        {area.Get(),
         {0.33f, 1.0f, 1.0f},
         {"Gain must be between 0.34 - 3.0 or 1.0 - 32.0 for Master.  Actual gains: 0.33 1.00 1.00"}},
        {area.Get(),
         {1.0f, 32.5f, 1.0f},
         {"Gain must be between 0.34 - 3.0 or 1.0 - 32.0 for Master.  Actual gains: 1.00 32.50 1.00"}},
        {area.Get(), {1.0f, 20.0f, 0.5f}, {}},
        {line.Get(), {1.0f, 4.0f, 1.0f}, {"Error in method SetGain()", "Gain is out of range."}},
        {line.Get(), {0.99f, 3.9f, 0.99f}, {}},
        {line.Get(), {1.0f, 3.94f, 1.0f}, {"Error in method SetGain()", "Gain is out of range."}},
        {line.Get(), {0.98f, 1.0f, 1.0f}, {"Error in method SetGain()", "Gain is out of range."}},
    };
    for (const auto& [adc, gains, chain] : cases)
    {
        const Gains before = GainsOf(*adc);
        EXPECT_EQ(ErrorChain([&] { adc->SetGain(gains[0], gains[1], gains[2]); }), chain) << gains[1];
        EXPECT_EQ(GainsOf(*adc), chain.empty() ? gains : before);
    }

    const Offsets defaults{-0.29f, -0.29f, -0.28f, -0.27f};
    const std::pair<Offsets, bool> offsets[] = {{{1.5f, 0.0f, 0.0f, 0.0f}, false},
                                                {{0.0f, 0.0f, 0.0f, -1.01f}, false},
                                                {{1.0f, -1.0f, 0.5f, 0.0f}, true}};
    for (IAnalogDigitalConverter* adc : {area.Get(), line.Get()})
    {
        EXPECT_EQ(OffsetsOf(*adc), defaults);
        Offsets expected = defaults;
        for (const auto& [o, accepted] : offsets)
        {
            EXPECT_EQ(ErrorChain([&] { adc->SetOffset(o[0], o[1], o[2], o[3]); }).empty(), accepted) << o[0];
            expected = accepted ? o : expected;
            EXPECT_EQ(OffsetsOf(*adc), expected);
        }
    }
}

TEST(AnalogDigitalConverterCodes, ValuesBecomeTheChipsCodesAndBack)
{
    EXPECT_EQ(CADCZoran4200::OffsetCode(-0.29f), 90);
    EXPECT_EQ(CADCZoran4200::OffsetCode(1.0f), 255);
    EXPECT_EQ(CADCZoran4200::GainCode(1.0f), 2);
    EXPECT_FLOAT_EQ(CADCZoran4200::GainFromCode(2), 1.0f);
    EXPECT_FLOAT_EQ(CADCZoran4200::OffsetFromCode(64), -0.5f);
    const std::pair<float, std::uint8_t> master[] = {{1.0f, 0x00}, {1.75f, 11},  {2.0f, 0x10},
                                                     {5.0f, 0x33}, {8.0f, 0x70}, {32.0f, 0xFF}};
    for (const auto& [gain, code] : master)
    {
        EXPECT_EQ(COmni3620ADC::MasterGainCode(gain), code) << gain;
        // Truncated to a fifteenth of the power of two.
        EXPECT_NEAR(COmni3620ADC::MasterGainFromCode(code), gain, gain / 15.0) << gain;
    }
    const std::pair<float, std::uint8_t> relative[] = {
        {3.0f, 0xFF}, {1.0f, 0x80}, {0.5f, 0x40}, {0.8f, 0x70}};
    for (const auto& [gain, code] : relative)
    {
        EXPECT_EQ(COmni3620ADC::RelativeGainCode(gain), code) << gain;
    }
    // Below 1 the code is written with 63.5 and read with 64.
    EXPECT_FLOAT_EQ(COmni3620ADC::RelativeGainFromCode(0x00), 1.0f / (1.0f + 127.0f / 64.0f));
    EXPECT_FLOAT_EQ(COmni3620ADC::RelativeGainFromCode(0xFF), 3.0f);
    EXPECT_EQ(COmni3620ADC::OffsetCode(-0.27f), 0xA2);
    EXPECT_EQ(COmni3620ADC::OffsetCode(1.0f), 0x7F);
    EXPECT_FLOAT_EQ(COmni3620ADC::OffsetFromCode(0xA2), -34.0f / 127.0f);
    EXPECT_EQ(ErrorChain([] { COmni3620ADC::MasterGainCode(0.5f); }),
              (std::vector<std::string>{"Range error converting (   -7.50) to BYTE."}));
}

TEST_F(AnalogDigitalConverterTest, TheLineSensorsFrontEndWritesAndReadsItsRegisters)
{
    CRefPtr<IAnalogDigitalConverter> adc = Attached(ADC_CCDFactory::CreatePart(0));
    adc->SetGain(1.0f, 2.0f, 3.0f);
    adc->SendSettings();
    const std::vector<DeviceCommand> sent = Sent(CADC::CMD_AFEREGSET, 7);
    ASSERT_EQ(sent.size(), 7u);
    std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
    for (const DeviceCommand& packet : sent)
    {
        writes.emplace_back(packet.U8(8), packet.U8(9));
    }
    EXPECT_EQ(writes,
              (std::vector<std::pair<std::uint8_t, std::uint8_t>>{
                  {0x0C, 90}, {0x0D, 90}, {0x0E, 93}, {0x0F, 2}, {0x10, 171}, {0x11, 228}, {0x12, 0x3F}}));

    CRefPtr<IAnalogDigitalConverter> fresh = Attached(ADC_CCDFactory::CreatePart(0));
    fresh->SetOffset(0.5f, 0.5f, 0.5f, 0.5f);
    fresh->RefreshSettings();
    const Gains gains = GainsOf(*fresh);
    EXPECT_FLOAT_EQ(gains[0], 1.0f);
    EXPECT_NEAR(gains[1], 2.0f, 0.02);
    EXPECT_NEAR(gains[2], 3.0f, 0.03);
    const Offsets offsets = OffsetsOf(*fresh);
    EXPECT_FLOAT_EQ(offsets[0], (90.0f - 128.0f) / 128.0f);
    EXPECT_FLOAT_EQ(offsets[2], 0.5f) << "offset 3 does not travel";
    EXPECT_FLOAT_EQ(offsets[3], (93.0f - 128.0f) / 128.0f);
}

TEST_F(AnalogDigitalConverterTest, TheAreaCamerasFrontEndWritesAndReadsItsRegisters)
{
    CRefPtr<IAnalogDigitalConverter> adc = Attached(ADCFactory::CreatePart(0x200));
    adc->SetImageSensorID(5);
    adc->SetGain(3.0f, 1.75f, 1.0f);
    adc->SendSettings();
    const std::vector<DeviceCommand> sent = Sent(IImageSensor::CMD_AREACAMREGSET, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Params(sent[0], 13),
              (std::vector<std::uint8_t>{11, 0x00, 0x80, 0x01, 0xFF, 0x02, 0, 0xFF, 0, 0xFF, 0, 0xFF, 5}));
    EXPECT_EQ(Params(sent[1], 13), (std::vector<std::uint8_t>{0xA4, 0x23, 0xA4, 0x22, 0xA3, 0x21, 0xA2, 0x20,
                                                              0, 0xFF, 0, 0xFF, 5}));

    CRefPtr<IAnalogDigitalConverter> fresh = Attached(ADCFactory::CreatePart(0x200));
    fresh->SetImageSensorID(5);
    fresh->RefreshSettings();
    const Gains gains = GainsOf(*fresh);
    EXPECT_FLOAT_EQ(gains[0], 3.0f);
    EXPECT_NEAR(gains[1], 1.75f, 0.05);
    EXPECT_FLOAT_EQ(gains[2], 1.0f);
    EXPECT_FLOAT_EQ(OffsetsOf(*fresh)[3], -34.0f / 127.0f);
}

TEST_F(AnalogDigitalConverterTest, NothingIsKeptFromARefusedReply)
{
    m_sensors->SetRefuseReplies(true);
    const std::pair<CRefPtr<IAnalogDigitalConverter>, const char*> cases[] = {
        {Attached(ADC_CCDFactory::CreatePart(0)), "CADCZoran4200 is sending a command to the device"},
        {Attached(ADCFactory::CreatePart(0)),
         "CError::RefreshSettings() attempted to send an CMD_AREACAMREGGET command to the scanner"},
    };
    for (const auto& [adc, inner] : cases)
    {
        const Gains gains = GainsOf(*adc);
        const Offsets offsets = OffsetsOf(*adc);
        const std::vector<std::string> chain = ErrorChain([&] { adc->RefreshSettings(); });
        ASSERT_GE(chain.size(), 2u);
        EXPECT_EQ(chain[0], "Error in method RefreshSettings()");
        EXPECT_EQ(chain[1], inner);
        EXPECT_EQ(GainsOf(*adc), gains);
        EXPECT_EQ(OffsetsOf(*adc), offsets);
    }
}

TEST_F(AnalogDigitalConverterTest, ThePlainFrontEndOffersItsRegistersOnly)
{
    CRefPtr<IAnalogDigitalConverter> adc = Attached(ADCFactory::CreatePart(1));
    EXPECT_EQ(ErrorChain([&] { adc->RefreshSettings(); }),
              (std::vector<std::string>{"This RefreshSettings() call is not valid."}));
    EXPECT_EQ(ErrorChain([&] { adc->SendSettings(); }),
              (std::vector<std::string>{"This SendSettings() call is not valid."}));
    EXPECT_EQ(ErrorChain([&] { adc->Shutdown(); }),
              (std::vector<std::string>{"Invalid call IScannerPart::Shutdown()"}));
    EXPECT_EQ(ErrorChain([&] { adc->GetCameraRegisterValue(256); }),
              (std::vector<std::string>{"Executing CADC::GetCameraRegisterValue()",
                                        "Range error converting (  256.00) to BYTE."}));
    EXPECT_TRUE(Sent(CADC::CMD_AFEREGGET).empty());
    adc->SetRegisterValue(0x12, 0x3F);
    EXPECT_EQ(adc->GetCameraRegisterValue(0x12), 0x3F);
    EXPECT_EQ(ErrorChain([&] { adc->SetRegisterValue(1, 300); }).front(),
              "Executing ADC::SetRegisterValue()");
}
} // namespace
