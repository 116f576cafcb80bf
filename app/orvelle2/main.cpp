#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("Orvelle: the core services are built; the application shell is not yet.\n");
    return 0;
}
