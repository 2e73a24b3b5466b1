// The resolver behind the assimp stubs (cmake/AssimpOnDemand.cmake): the first
// call of any assimp function opens the library, fills every slot and returns
// the function that was called. Without the stubs this file is empty.
#if defined(ZV_ASSIMP_ON_DEMAND)

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
// Generated: one slot and one name per exported function of the library.
extern void* zv_assimp_slots[ZV_ASSIMP_FUNCTIONS];
extern const char* const zv_assimp_names[ZV_ASSIMP_FUNCTIONS];

// Called with the number of the slot whose function is wanted.
void* zv_assimp_resolve(std::size_t slot);
}

namespace {

[[noreturn]] void Unavailable(const char* what) {
    // A stub cannot report failure to its caller: the program cannot go on.
    std::fprintf(stderr, "ZenVu: mesh import needs %s: %s\n", ZV_ASSIMP_SONAME, what ? what : "not found");
    std::abort();
}

void LoadEverySlot() {
    void* library = dlopen(ZV_ASSIMP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) Unavailable(dlerror());
    // Looked up into a table first and published slot by slot: a thread that
    // reads a slot meanwhile finds either its stub or its final address.
    for (std::size_t i = 0; i < ZV_ASSIMP_FUNCTIONS; ++i) {
        void* function = dlsym(library, zv_assimp_names[i]);
        if (!function) Unavailable(dlerror());
        __atomic_store_n(&zv_assimp_slots[i], function, __ATOMIC_RELEASE);
    }
}

}  // namespace

extern "C" void* zv_assimp_resolve(std::size_t slot) {
    static std::once_flag loaded;
    std::call_once(loaded, LoadEverySlot);
    return __atomic_load_n(&zv_assimp_slots[slot], __ATOMIC_ACQUIRE);
}

#endif
