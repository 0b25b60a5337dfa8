// Linked into a module only when it carries its own static copy of the C++ runtime. At load
// that copy allocates its emergency pool for exceptions (about 72 KB) and never frees it, so
// each load and unload of the module by a host would lose the pool; the module hands it back
// when it is unloaded.
namespace __gnu_cxx {
void __freeres();
}

[[gnu::destructor]] static void release_runtime() {
    __gnu_cxx::__freeres();
}
