#pragma once

// Every module is built with hidden visibility so that it keeps its own copies
// of the core's statics. Types that cross module boundaries by RTTI or by
// exceptions (interfaces, the error classes) must be visible to every module so
// that catch and dynamic_cast agree across them.
#define ORVELLE_API __attribute__((visibility("default")))

// Entry points a shared library offers to the program that opens it.
#define ORVELLE_EXPORT extern "C" __attribute__((visibility("default")))
