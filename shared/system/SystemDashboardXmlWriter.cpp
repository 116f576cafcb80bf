#include "shared/system/SystemDashboardXmlWriter.h"

#include "shared/system/ISystemDashboard.h"
#include "shared/system/ValidatePointer.h"
#include "shared/system/XmlWriter.h"

#include <cstdint>

namespace
{
constexpr const char* kFile = "SystemDashboardXmlWriter";
constexpr std::int32_t kLaserCount = 8;
constexpr std::int32_t kCameraCount = 2;

const char* Value(const CText& text)
{
    return text.GetText() ? text.GetText() : "";
}

const char* ScannerStatus(ISystemDashboard& dashboard)
{
    if (!dashboard.ScannerAttached())
    {
        return "unplugged";
    }
    return dashboard.ScannerReady() ? "ready" : "attached";
}
} // namespace

const char* CSystemDashboardXmlWriter::StatusWord(std::int32_t status)
{
    switch (status)
    {
    case ISystemDashboard::kGood:
        return "OK";
    case ISystemDashboard::kBad:
        return "Bad";
    default:
        return "Not Checked";
    }
}

void CSystemDashboardXmlWriter::AddToWriter(ISystemDashboard* dashboard, CXmlWriter* writer)
{
    try
    {
        VALIDATE_POINTER_VX_v2(dashboard, 0);
        VALIDATE_POINTER_VX_v2(writer, 1);
        ISystemDashboard& facts = *dashboard;
        CXmlWriter& xml = *writer;

        xml.WriteStartElement("dashboard");

        xml.WriteStartElement("user");
        xml.WriteAttribute("username", "%s", Value(facts.Username()));
        xml.WriteEndElement("user");

        xml.WriteStartElement("machine");
        xml.WriteAttribute("name", "%s", Value(facts.MachineName()));
        xml.WriteAttribute("guid", "%s", Value(facts.MachineId()));
        xml.WriteEndElement("machine");

        xml.WriteStartElement("system");
        xml.WriteStartElement("gpu");
        xml.WriteAttribute("type", "%s", Value(facts.Renderer()));
        xml.WriteEndElement("gpu");
        xml.WriteStartElement("cpu");
        xml.WriteAttribute("type", "%s", Value(facts.CpuType()));
        // Decimal gigahertz: 3000 MHz is 3.00 GHz.
        xml.WriteAttribute("speed", "%.02f GHz", static_cast<std::uint32_t>(facts.CpuSpeed()) / 1000.0);
        xml.WriteEndElement("cpu");
        xml.WriteStartElement("ram");
        xml.WriteStartElement("physical");
        xml.WriteAttribute("total", "%d MB", facts.PhysicalRamTotal());
        xml.WriteAttribute("free", "%d MB", facts.PhysicalRamFree());
        xml.WriteEndElement("physical");
        xml.WriteStartElement("virtual");
        xml.WriteAttribute("total", "%d MB", facts.VirtualRamTotal());
        xml.WriteAttribute("free", "%d MB", facts.VirtualRamFree());
        xml.WriteEndElement("virtual");
        xml.WriteEndElement("ram");
        xml.WriteStartElement("diskspace");
        xml.WriteAttribute("free", "%.02f GB",
                           static_cast<std::uint32_t>(facts.DiskSpaceFree()) * 0.0009765625);
        xml.WriteEndElement("diskspace");
        xml.WriteStartElement("os");
        xml.WriteAttribute("type", "%s", Value(facts.OperatingSystem()));
        xml.WriteEndElement("os");
        xml.WriteStartElement("screen");
        xml.WriteAttribute("width", "%d", facts.ScreenWidth());
        xml.WriteAttribute("height", "%d", facts.ScreenHeight());
        xml.WriteEndElement("screen");
        xml.WriteEndElement("system");

        xml.WriteStartElement("scanner");
        xml.WriteAttribute("status", "%s", ScannerStatus(facts));
        xml.WriteAttribute("serial", "%s", Value(facts.ScannerSerial()));
        xml.WriteStartElement("usb");
        xml.WriteAttribute("speed", "%.3f MBs", static_cast<double>(facts.UsbSpeed()));
        xml.WriteEndElement("usb");
        xml.WriteStartElement("positioner");
        xml.WriteAttribute("status", "%s", facts.PositionerReady() ? "ready" : "unplugged");
        xml.WriteEndElement("positioner");
        xml.WriteStartElement("temperature");
        xml.WriteAttribute("celsius", "%.3f", static_cast<double>(facts.ScannerTemperature()));
        xml.WriteEndElement("temperature");
        xml.WriteStartElement("lasers");
        for (std::int32_t index = 1; index <= kLaserCount; ++index)
        {
            xml.WriteStartElement("laser");
            xml.WriteAttribute("status", "%s", StatusWord(facts.ScannerLaser(index)));
            xml.WriteEndElement("laser");
        }
        xml.WriteEndElement("lasers");
        xml.WriteStartElement("cameras");
        for (std::int32_t index = 1; index <= kCameraCount; ++index)
        {
            xml.WriteStartElement("camera");
            xml.WriteAttribute("status", "%s", StatusWord(facts.ScannerCamera(index)));
            xml.WriteEndElement("camera");
        }
        xml.WriteEndElement("cameras");
        xml.WriteStartElement("lamp");
        xml.WriteAttribute("status", "%s", StatusWord(facts.ScannerLamp()));
        xml.WriteEndElement("lamp");
        xml.WriteEndElement("scanner");

        xml.WriteStartElement("software");
        xml.WriteAttribute("build", "%s", Value(facts.Build()));
        xml.WriteStartElement("instance");
        xml.WriteAttribute("guid", "%s", Value(facts.InstanceGuid()));
        xml.WriteEndElement("instance");
        xml.WriteStartElement("components");
        xml.WriteStartElement("component");
        xml.WriteAttribute("name", "%s", "ModelEngine");
        xml.WriteAttribute("version", "%u", 0u);
        xml.WriteEndElement("component");
        xml.WriteEndElement("components");
        xml.WriteStartElement("settings");
        xml.WriteStartElement("setting");
        xml.WriteAttribute("name", "%s", "GraphicsAcceleration");
        xml.WriteAttribute("value", "%d", facts.GraphicsAcceleration());
        xml.WriteEndElement("setting");
        xml.WriteEndElement("settings");
        xml.WriteEndElement("software");

        xml.WriteEndElement("dashboard");
    }
    catch (...)
    {
        throw WrapCurrentError<CSystemDashboardXmlWriterError>(
            kFile, __LINE__, "Error in method CSystemDashboardXmlWriter::AddToWriter()");
    }
}
