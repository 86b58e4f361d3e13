// Linked into the sanitizer builds only. The engine unloads its plug-ins when
// its last instance is released, and a leak report can name the library that
// leaked only while that library is still mapped: here nothing is unloaded
// before the process ends, so the reports say where memory was kept.
extern "C" int dlclose(void*) { return 0; }
