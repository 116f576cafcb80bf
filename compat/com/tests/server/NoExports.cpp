// A shared library that is no COM server: it has none of the entry points.
extern "C" __attribute__((visibility("default"))) int OrvelleTestNotAServer()
{
    return 42;
}
