#include "shared/system/ValidatePointer.h"

void ThrowNullPointer(const char* message)
{
    CNullPointerError* error = new CNullPointerError(nullptr, message);
    error->SetFile("ValidatePointer");
    throw error;
}

void CheckPointerWithMessage(const void* pointer, const char* message, const char* file, int line)
{
    if (pointer)
    {
        return;
    }
    CNullPointerError* cause = new CNullPointerError(nullptr, "NULL pointer in VALIDATE_POINTER_VX");
    cause->SetFile("ValidatePointer");
    CError* error = new CError(cause, message);
    error->SetFile(file);
    error->SetLine(line);
    throw error;
}
