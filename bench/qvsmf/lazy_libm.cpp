// The math library, for the one verb that needs it (`qvsmf tool`, the Adjuster's curve: pow alone),
// bound at its first call instead of mapped and relocated at every start: on a small song that
// cost more than the song's read. The function is the library's own, so its results are too.
#include <dlfcn.h>

#include <cstdlib>

extern "C" double pow(double x, double y) {
    using Pow = double (*)(double, double);
    static const Pow real = [] {
        void* lib = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
        void* f = lib ? ::dlsym(lib, "pow") : nullptr;
        if (!f) std::abort();  // no C math library: nothing could run
        return reinterpret_cast<Pow>(f);
    }();
    return real(x, y);
}
