// A library another user plants where the engine might look for plug-ins:
// loading it is enough to run this, which leaves a mark.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void Planted() {
    const char* marker = std::getenv("SONELLE_PLANTED_MARKER");
    std::FILE* file = marker ? std::fopen(marker, "a") : nullptr;
    if (!file) return;
    std::fputs("loaded\n", file);
    std::fclose(file);
}
