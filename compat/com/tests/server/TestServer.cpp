// The test server library: its whole module is this table.
#include "compat/com/ComClassFactory.h"
#include "compat/com/ComModule.h"
#include "compat/com/tests/server/TestObject.h"
#include "compat/com/tests/server/TestOther.h"

namespace
{
constexpr CATID kExporterCategories[] = {CATID_TestExporters};

constexpr CComClassInfo kClasses[] = {
    ComClass<CTestObject>({.progId = "OrvelleTest.TestObject.1",
                           .threadingModel = "Both",
                           .typeLibrary = &LIBID_TestServer,
                           .categories = kExporterCategories}),
    ComClass<CTestOther>({.progId = "OrvelleTest.TestOther.2", .programmable = true}),
    ComClass<CTestFailing>(),
};
} // namespace

ORVELLE_COM_SERVER(kClasses)
