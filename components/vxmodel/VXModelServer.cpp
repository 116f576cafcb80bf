// The model store's COM server: its whole module is this class table.
#include "compat/com/ComClassFactory.h"
#include "compat/com/ComModule.h"
#include "components/vxmodel/Model.h"

namespace
{
constexpr GUID LIBID_VXMODELLib = MakeGuid("81250BD0-BC91-493D-8212-F036A21D4B2A");

constexpr CComClassInfo kClasses[] = {
    ComClass<CModel>(
        {.progId = "VXModel.Model.2", .threadingModel = "Both", .typeLibrary = &LIBID_VXMODELLib}),
};
} // namespace

ORVELLE_COM_SERVER(kClasses)
