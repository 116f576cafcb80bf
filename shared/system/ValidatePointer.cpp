#include "shared/system/ValidatePointer.h"

void ThrowNullPointer(const char* message)
{
    CNullPointerError* error = new CNullPointerError(nullptr, message);
    error->SetFile("ValidatePointer");
    throw error;
}
