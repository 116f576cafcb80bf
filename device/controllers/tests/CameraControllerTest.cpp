#include "device/controllers/CameraController.h"
#include "device/controllers/tests/ControllerTestSupport.h"
#include "device/parts/AOET_LS0195_Heated.h"
#include "device/parts/IImageSensor.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedSensors.h"

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
constexpr std::uint8_t kNearSensor = 3;

class CameraControllerTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_sensors = std::make_unique<CSimulatedSensors>(*m_scanner);
        m_scanner->SetImageFormat(16, 16, 1);
        m_scanner->SetFrameInterval(std::chrono::milliseconds(5));
    }
    void TearDown() override
    {
        CPartSimulatorFixture::TearDown();
        m_sensors.reset();
    }

    CRefPtr<CCameraController> Make(std::uint32_t revision = 0x200)
    {
        CRefPtr<CCameraController> camera =
            new CCameraController(revision, CRefPtr<IDeviceCommandMonitor>(m_monitor));
        camera->Initialize();
        camera->SetFrameWait(2000);
        return camera;
    }

    // Every frame holds the byte the function gives for (frame number, byte index).
    void FillFrames(std::function<std::uint8_t(std::uint32_t, std::uint32_t)> fill)
    {
        m_scanner->SetFrameSource(
            [fill](std::uint32_t frame, std::uint8_t* samples, std::uint32_t rows, std::uint32_t columns,
                   std::uint32_t width)
            {
                for (std::uint32_t i = 0; i < rows * columns * width; ++i)
                {
                    samples[i] = fill(frame, i);
                }
            });
    }

    void SetChannels(const std::array<std::uint8_t, 4>& values)
    {
        for (std::uint8_t i = 0; i < 4; ++i)
        {
            m_sensors->SetRegister(kNearSensor, static_cast<std::uint8_t>(5 + i), values[i]);
        }
    }

    std::unique_ptr<CSimulatedSensors> m_sensors;
};

TEST_F(CameraControllerTest, TheRevisionChoosesTheImagerLensesAndModes)
{
    const std::tuple<std::uint32_t, bool, std::uint32_t, bool> cases[] = {
        // revision, heated lenses, imaging modes, area camera with registers
        {1, false, 1, false},
        {257, false, 1, true},
        {258, false, 4, true},
        {0x200, true, 4, true},
    };
    for (const auto& [revision, heated, modes, registers] : cases)
    {
        CRefPtr<CCameraController> camera = Make(revision);
        EXPECT_EQ(camera->HasLensHeater(true), heated) << revision;
        EXPECT_EQ(camera->HasLensHeater(false), heated) << revision;
        EXPECT_EQ(camera->GetImageModeCount(), modes) << revision;
        EXPECT_EQ(ErrorChain([&] { camera->ReadSensorRegister(5, 3); }).empty(), registers) << revision;
        EXPECT_EQ(camera->GetImageSensorID(), 3);
    }
    EXPECT_EQ(ErrorChain([&] { Make(1)->IsMonochrome(0.3f); }).front(), "Error determining monochromacity.");

    // The camera takes its own calibration type only.
    CRefPtr<CCameraController> camera = Make();
    for (const std::int32_t type : {3, 5, 7, 8, 9, 10, 16})
    {
        const std::vector<std::string> chain = ErrorChain(
            [&] { camera->SetCalibration(CRefPtr<IScannerCalibration>(new CCalibrationOfType(type))); });
        const std::vector<std::string> expected =
            type == IScannerCalibration::kCamera
                ? std::vector<std::string>{}
                : std::vector<std::string>{"Error in SetCalibration()",
                                           "Calibration type does not match controller"};
        EXPECT_EQ(chain, expected) << type;
    }

    CRefPtr<CCameraController> loose =
        new CCameraController(0x200, CRefPtr<IDeviceCommandMonitor>(m_monitor));
    EXPECT_EQ(ErrorChain([&] { loose->SendSettings(); }).size(), 2u);
    loose->Shutdown();
    EXPECT_EQ(loose->ReservedQueryD(), 65535u);
    EXPECT_EQ(loose->ReservedQueryE(), 58982u);
}

TEST_F(CameraControllerTest, TheActiveImagerChoosesPartsLensesAndTemperatures)
{
    CRefPtr<CCameraController> camera = Make();
    const std::tuple<std::int32_t, double, std::uint32_t> cases[] = {
        // imager, nominal depth in inches of the lens the queries use, maximum exposure of its sensor
        {3, 7.0, 2047},
        {4, 16.0, 2047},
        {2, 16.0, 249},
    };
    for (const auto& [imager, depth, maximum] : cases)
    {
        camera->SetImageSensorID(imager);
        EXPECT_DOUBLE_EQ(camera->GetNominalDepth(ILens::kInches), depth) << imager;
        EXPECT_DOUBLE_EQ(camera->GetNominalDepth(ILens::kMillimetres), depth * 25.4) << imager;
        EXPECT_EQ(camera->GetMaximumExposureTime(), maximum) << imager;
    }

    // Imager 2 has no lens of its own: the active-camera operations refuse it.
    const std::pair<std::function<void()>, std::vector<std::string>> refusals[] = {
        {[&] { camera->GetActiveCameraTemperatureC(); },
         {"Error retrieving active camera temperature(C).",
          "Unknown active camera ID for camera temp(C) retrieval."}},
        {[&] { camera->GetActiveCameraTemperatureF(); },
         {"Error retrieving active camera temperature(F).",
          "Unknown active camera ID for camera temp(F) retrieval."}},
        {[&] { camera->ActiveCameraHasLensHeater(); },
         {"Error checking for active camera lens heater.",
          "Unknown checker active camera ID for lens heater."}},
        {[&] { camera->WaitForActiveCameraTemperature(0); },
         {"Error waiting for active camera temperature to be in range.",
          "Unknown active camera ID for temp stabilization."}},
        {[&] { camera->SetImageSensorID(5); }, {"Error in method SetImageSensorID()", "Invalid Imager ID!"}},
    };
    for (const auto& [call, chain] : refusals)
    {
        EXPECT_EQ(ErrorChain(call), chain);
    }
    EXPECT_EQ(camera->GetImageSensorID(), 2);
    m_scanner->ClearCommandLog();
    EXPECT_FALSE(camera->IsMonochrome(0.3f));
    EXPECT_TRUE(m_scanner->GetCommandLog().empty());

    camera->RefreshSettings();
    ASSERT_FALSE(camera->IsRefreshPending());
    ErrorChain([&] { camera->SetImageSensorID(7); });
    EXPECT_FALSE(camera->IsRefreshPending());
}

TEST_F(CameraControllerTest, LensTemperaturesComeFromTheStatusInEveryScale)
{
    CRefPtr<CCameraController> camera = Make(0x200);
    // Tenths of a degree above 273.0 K: 2930 is 20 °C.
    constexpr std::size_t kNearLensTempOffset = 136;
    constexpr std::size_t kFarLensTempOffset = 138;
    m_scanner->SetHeaderWord(kNearLensTempOffset, 2930);
    m_scanner->SetHeaderWord(kFarLensTempOffset, 2980);
    ASSERT_TRUE(Eventually([&] { return camera->GetCamera3TemperatureC() == 20.0; }));
    EXPECT_DOUBLE_EQ(camera->GetCamera3TemperatureK(), 293.15);
    EXPECT_DOUBLE_EQ(camera->GetCamera3TemperatureF(), 68.0);
    EXPECT_DOUBLE_EQ(camera->GetActiveCameraTemperatureF(), 68.0);
    EXPECT_DOUBLE_EQ(camera->GetCamera4TemperatureC(), 25.0);
    camera->SetImageSensorID(4);
    EXPECT_DOUBLE_EQ(camera->GetActiveCameraTemperatureC(), 25.0);

    camera->SetLensHeaterParameters(false, 30.0, 31.0, 1.5, 4.0, 45);
    std::array<double, 4> values{};
    std::int32_t n = 0;
    camera->GetLensHeaterParameters(false, values[0], values[1], values[2], values[3], n);
    EXPECT_EQ(values, (std::array<double, 4>{30.0, 31.0, 1.5, 4.0}));
    EXPECT_EQ(n, 45);
    camera->GetLensHeaterParameters(true, values[0], values[1], values[2], values[3], n);
    EXPECT_EQ(values, (std::array<double, 4>{35.0, 35.25, 2.0, 5.0}));

    camera->SetLens4HeaterTargets(40.0, 41.0);
    camera->SetLensHeater(true, false);
    const std::vector<DeviceCommand> heater = Sent(CAOET_LS0195_Heated::kCmdLensHeater, 1);
    ASSERT_EQ(heater.size(), 1u);
    // The far lens, both targets in tenths of a kelvin.
    EXPECT_EQ(heater[0].U8(DeviceCommand::kParamsOffset), 1);
    EXPECT_EQ(heater[0].U16(DeviceCommand::kParamsOffset + 4), 3131);
    // Bounded by the time-out: the status never reports the lens in range here.
    EXPECT_FALSE(camera->WaitForActiveCameraTemperature(0));

    CRefPtr<CCameraController> plain = Make(0x100);
    const std::vector<std::string> chain = ErrorChain([&] { plain->GetCamera4TemperatureK(); });
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.back(), "No lens thermal management is available for this scanner version.");
}

TEST_F(CameraControllerTest, SettingsReachTheScannerOnlyWithSendSettings)
{
    // The area camera keeps the exposure as a line count, which may lose one unit on its way back.
    CRefPtr<CCameraController> camera = Make();
    camera->SetExposureTime(100);
    camera->SendSettings();
    const std::uint32_t sent = camera->GetExposureTime();
    EXPECT_NEAR(sent, 100, 1);
    camera->SetExposureTime(300);
    // The refreshing getters show what the scanner holds until the new settings are sent.
    EXPECT_EQ(camera->GetExposureTime(), sent);
    camera->SetExposureTime(300);
    camera->SendSettings();
    EXPECT_NEAR(camera->GetExposureTime(), 300, 1);

    camera->SetROI(0, 0, 640, 480);
    camera->SendSettings();
    std::array<std::int32_t, 4> roi{};
    camera->GetCurrentROI(roi[0], roi[1], roi[2], roi[3]);
    EXPECT_EQ(roi, (std::array<std::int32_t, 4>{0, 640, 0, 480}));

    const std::pair<double, std::uint32_t> fractions[] = {{0.5, 1023}, {1.0, 2047}, {0.0, 3}};
    for (const auto& [fraction, time] : fractions)
    {
        camera->SetExposureTimeNormalized(fraction);
        camera->SendSettings();
        EXPECT_NEAR(camera->GetExposureTime(), time, 1) << fraction;
    }
    EXPECT_EQ(ErrorChain([&] { camera->SetExposureTimeNormalized(-0.1); }),
              (std::vector<std::string>{"Error in SetExposureTimeNormalized()",
                                        "Range error converting ( -204.70) to UINT."}));

    camera->SetSubtractAmbient(true);
    camera->SendSettings();
    EXPECT_TRUE(camera->GetSubtractAmbient());
    EXPECT_EQ(ErrorChain([&] { camera->SetGain(5.0f, 1.0f, 1.0f); }).front(), "Error in SetGain()");
    EXPECT_EQ(ErrorChain([&] { camera->SetROI(1, 0, 640, 480); }).front(), "Error in SetROI()");
}

TEST_F(CameraControllerTest, ACaptureTakesTheSecondFrameAndLeavesTheImagerStopped)
{
    CRefPtr<CCameraController> camera = Make();
    FillFrames([](std::uint32_t frame, std::uint32_t) { return static_cast<std::uint8_t>(frame); });
    CRefPtr<IRawImageData> frame = camera->CaptureImage();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetSize(), 256u);
    EXPECT_FALSE(camera->IsImaging());
    EXPECT_TRUE(Eventually([&] { return !m_scanner->IsImaging(); }));

    CRefPtr<CRecordingListener> listener = new CRecordingListener();
    camera->Start(CRefPtr<IImageDataListener>(listener));
    const std::function<void()> whileImaging[] = {
        [&] { camera->SendSettings(); }, [&] { camera->CaptureImage(); },
        [&] { camera->Start(CRefPtr<IImageDataListener>(listener)); }};
    for (const auto& call : whileImaging)
    {
        EXPECT_EQ(ErrorChain(call).back(),
                  "Imager is running during call to CCameraController::SendSettings");
    }
    camera->Shutdown();
    EXPECT_TRUE(camera->IsImaging());
    camera->Stop();

    // No frame within the waits: an empty frame, and the imager stopped all the same.
    m_scanner->SetFrameInterval(std::chrono::hours(1));
    camera->SetFrameWait(50);
    EXPECT_FALSE(camera->CaptureImage());
    EXPECT_FALSE(camera->IsImaging());
}

TEST_F(CameraControllerTest, ShutdownReachesTheImagerWhileACaptureWaitsForFrames)
{
    CRefPtr<CCameraController> camera = Make();
    m_scanner->SetFrameInterval(std::chrono::hours(1));
    camera->SetFrameWait(1500);
    std::thread capture([&] { camera->CaptureImage(); });
    ASSERT_TRUE(Eventually([&] { return m_scanner->IsImaging(); }));
    const auto start = std::chrono::steady_clock::now();
    camera->Shutdown();
    camera->WaitForImagingCompletion(0);
    EXPECT_DOUBLE_EQ(camera->GetNominalDepth(ILens::kInches), 7.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(Eventually([&] { return !m_scanner->IsImaging(); }, 2000));
    capture.join();
    EXPECT_FALSE(camera->IsImaging());
}

TEST_F(CameraControllerTest, ACaptureWhoseStartFailsLeavesTheCameraReadyForTheNext)
{
    CRefPtr<CCameraController> camera = Make();
    m_scanner->ClearCommandLog();
    camera->SendSettings();
    const std::size_t perSend = Sent(IImageSensor::CMD_AREACAMREGSET, 1).size();
    ASSERT_GT(perSend, 0u);

    // The stall begins right behind the settings that Start sends, so the run command fails.
    m_scanner->ClearCommandLog();
    const CScannerSimulator::CommandHandler registers =
        m_scanner->GetCommandHandler(IImageSensor::CMD_AREACAMREGSET);
    auto seen = std::make_shared<std::atomic<std::size_t>>(0);
    m_scanner->RegisterCommand(IImageSensor::CMD_AREACAMREGSET, false,
                               [registers, seen, perSend](CScannerSimulator& scanner,
                                                          const DeviceCommand& command, DeviceCommand& reply)
                               {
                                   registers(scanner, command, reply);
                                   if (++*seen == 2 * perSend)
                                   {
                                       scanner.InjectFault(CScannerSimulator::EFault::kStallCommandPipe, 1);
                                   }
                               });
    EXPECT_EQ(ErrorChain([&] { camera->CaptureImage(); }).front(), "Error in method CaptureImage()");
    EXPECT_FALSE(camera->IsImaging());
    m_scanner->ClearFaults();
    m_scanner->RegisterCommand(IImageSensor::CMD_AREACAMREGSET, false, registers);
    m_comm->ResetPipe(4);
    EXPECT_TRUE(camera->CaptureImage());
}

TEST_F(CameraControllerTest, TheImagerSelfTestsJudgeTheirFrames)
{
    using Fill = std::function<std::uint8_t(std::uint32_t, std::uint32_t)>;
    using Test = void (CCameraController::*)(std::int32_t, TestReport&);
    const Fill constant128 = [](std::uint32_t, std::uint32_t) { return std::uint8_t{128}; };
    const Fill constant127 = [](std::uint32_t, std::uint32_t) { return std::uint8_t{127}; };
    const Fill constant129 = [](std::uint32_t, std::uint32_t) { return std::uint8_t{129}; };
    const Fill stripes = [](std::uint32_t, std::uint32_t i)
    { return static_cast<std::uint8_t>(i % 2 ? 4 : 0); };
    const Fill drifting = [](std::uint32_t frame, std::uint32_t)
    { return static_cast<std::uint8_t>(frame * 9); };
    const std::tuple<Test, Fill, bool, float, const char*> cases[] = {
        {&CCameraController::ExpandedTest, constant128, true, 128.0f, "Imager has passed extended test."},
        {&CCameraController::ExpandedTest, constant129, false, 129.0f, "Imager has failed extended test!"},
        {&CCameraController::SaturationPointTest, constant128, true, 128.0f,
         "Imager has passed saturation test."},
        {&CCameraController::SaturationPointTest, constant127, false, 127.0f,
         "Imager has failed saturation test!"},
        {&CCameraController::PixelVariationTest, constant127, true, 0.0f,
         "Imager has passed pixel variation test."},
        {&CCameraController::PixelVariationTest, stripes, false, 3.0f,
         "Imager has failed pixel variation test!"},
        {&CCameraController::NoiseTest, constant127, true, 0.0f, "Imager has passed noise test."},
    };
    CRefPtr<CCameraController> camera = Make();
    for (const auto& [test, fill, passed, value, text] : cases)
    {
        FillFrames(fill);
        TestReport report;
        ((*camera).*test)(0, report);
        EXPECT_EQ(report.GetPassed() != 0, passed) << text;
        EXPECT_FLOAT_EQ(report.GetValue(), value) << text;
        EXPECT_EQ(report.GetResult(), text);
        EXPECT_FALSE(camera->IsImaging());
    }
    FillFrames(drifting);
    TestReport noisy;
    camera->NoiseTest(0, noisy);
    EXPECT_EQ(noisy.GetPassed(), 0);
    EXPECT_GE(noisy.GetValue(), 11.0f);

    // No frame at all: the test fails with an error and leaves the report as it was.
    m_scanner->SetFrameInterval(std::chrono::hours(1));
    camera->SetFrameWait(20);
    TestReport untouched;
    EXPECT_EQ(ErrorChain([&] { camera->ExpandedTest(0, untouched); }),
              (std::vector<std::string>{"Error in ExpandedTest()", "No image arrived from the imager."}));
    EXPECT_EQ(untouched.GetResult(), "");
}

TEST_F(CameraControllerTest, MonochromeIsJudgedFromTheChannelRegistersAtAWorkableBrightness)
{
    const std::tuple<std::array<std::uint8_t, 4>, bool> cases[] = {
        {{60, 62, 64, 58}, true},
        {{40, 80, 80, 30}, false},
        {{10, 10, 10, 11}, true},
    };
    CRefPtr<CCameraController> camera = Make();
    for (const auto& [channels, monochrome] : cases)
    {
        SetChannels(channels);
        EXPECT_EQ(camera->IsMonochrome(0.3f), monochrome) << int{channels[0]};
        float red = 0;
        float green = 0;
        float blue = 0;
        camera->GetCurrentGain(red, green, blue);
        EXPECT_EQ((std::array<float, 3>{red, green, blue}), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    }

    const std::string brightness =
        "Cannot achieve acceptable brightness for dynamic determination of RGB v. Monochrome sensor.";
    SetChannels({5, 5, 5, 5});
    EXPECT_EQ(ErrorChain([&] { camera->IsMonochrome(0.3f); }).back(), brightness);
    EXPECT_NEAR(camera->GetExposureTimeNormalized(), 1.0, 1e-3);
    SetChannels({200, 200, 200, 200});
    EXPECT_EQ(ErrorChain([&] { camera->IsMonochrome(0.3f); }).back(), brightness);
    EXPECT_LE(camera->GetExposureTimeNormalized(), 3.0 / 2047);

    // A camera too dark at one exposure and too bright at its double ends the search.
    const CScannerSimulator::CommandHandler registers =
        m_scanner->GetCommandHandler(IImageSensor::CMD_AREACAMREGGET);
    auto reads = std::make_shared<std::atomic<std::uint32_t>>(0);
    CSimulatedSensors* sensors = m_sensors.get();
    m_scanner->RegisterCommand(IImageSensor::CMD_AREACAMREGGET, true,
                               [registers, reads, sensors](CScannerSimulator& scanner,
                                                           const DeviceCommand& command, DeviceCommand& reply)
                               {
                                   if (command.U8(DeviceCommand::kParamsOffset + 1) == 5)
                                   {
                                       const std::uint8_t value = (++*reads % 2) ? 5 : 200;
                                       for (std::uint8_t reg = 5; reg <= 8; ++reg)
                                       {
                                           sensors->SetRegister(kNearSensor, reg, value);
                                       }
                                   }
                                   registers(scanner, command, reply);
                               });
    EXPECT_EQ(ErrorChain([&] { camera->IsMonochrome(0.3f); }).back(), brightness);
    EXPECT_LE(reads->load(), CCameraController::kBrightnessTries);
    m_scanner->RegisterCommand(IImageSensor::CMD_AREACAMREGGET, true, registers);
}
} // namespace
