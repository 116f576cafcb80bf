// The model store's COM server: its whole module is this class table. The store's other classes
// (geometry, curves, surfaces and their collections) are made by the store itself and are neither
// registered nor creatable through COM.
#include "compat/com/ComClassFactory.h"
#include "compat/com/ComModule.h"
#include "components/vxmodel/CArchiveModel.h"
#include "components/vxmodel/CArchiveStorage.h"
#include "components/vxmodel/CArchiveStorages.h"
#include "components/vxmodel/CArchiveStream.h"
#include "components/vxmodel/CArchiveStreams.h"
#include "components/vxmodel/CFamilies.h"
#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/CScans.h"
#include "components/vxmodel/Model.h"

namespace
{
constexpr GUID LIBID_VXMODELLib = MakeGuid("81250BD0-BC91-493D-8212-F036A21D4B2A");

constexpr CComClassInfo kClasses[] = {
    ComClass<CArchiveModel>(
        {.progId = "VXModel.ArchiveModel.1", .threadingModel = "Free", .typeLibrary = &LIBID_VXMODELLib}),
    ComClass<CArchiveStorage>(
        {.progId = "VXModel.ArchiveStorage.2", .threadingModel = "Free", .typeLibrary = &LIBID_VXMODELLib}),
    ComClass<CArchiveStream>(
        {.progId = "VXModel.ArchiveStream.2", .threadingModel = "Free", .typeLibrary = &LIBID_VXMODELLib}),
    ComClass<CArchiveStorages>({.progId = "VXModel.ArchiveStorages.2",
                                .threadingModel = "Free",
                                .programmable = true,
                                .typeLibrary = &LIBID_VXMODELLib}),
    ComClass<CArchiveStreams>({.progId = "VXModel.ArchiveStreams.2",
                               .threadingModel = "Free",
                               .programmable = true,
                               .typeLibrary = &LIBID_VXMODELLib}),
    ComClass<CModel>(
        {.progId = "VXModel.Model.2", .threadingModel = "Both", .typeLibrary = &LIBID_VXMODELLib}),
    ComClass<CFamily>(
        {.progId = "VXModel.Family.1", .threadingModel = "Free", .typeLibrary = &LIBID_VXMODELLib}),
    ComClass<CScan>({.progId = "VXModel.Scan.2", .threadingModel = "Free", .typeLibrary = &LIBID_VXMODELLib}),
    ComClass<CFamilies>(
        {.progId = "VXModel.Families.2", .threadingModel = "Free", .typeLibrary = &LIBID_VXMODELLib}),
    ComClass<CScans>(
        {.progId = "VXModel.Scans.2", .threadingModel = "Free", .typeLibrary = &LIBID_VXMODELLib}),
};
} // namespace

ORVELLE_COM_SERVER(kClasses)
