// A host that rescans its plug-ins loads and unloads the module again and again; what a load
// allocates (the static C++ runtime's emergency pool, the start-up of the libraries it pulls
// in, the texts' locale) must go with the unload or stay once, never pile up. Under the
// sanitizers LeakSanitizer checks the same at exit.
#include "plugin/clap/clap.h"
#include "tests/common/heap_in_use.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// A host that offers no extension; requests go nowhere.
clap_host bareHost() {
    clap_host h{};
    h.clap_version = {1, 2, 10};
    h.name = "reload";
    h.vendor = h.url = "";
    h.version = "1.0";
    h.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
    h.request_restart = h.request_process = h.request_callback = [](const clap_host*) {};
    return h;
}

const clap_host HOST = bareHost();

// One scan of a host: load, entry, an instance that is activated, shows a text and saves
// its state, then everything undone.
void scan() {
    void* lib = dlopen(ZV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto* entry = static_cast<const clap_plugin_entry*>(dlsym(lib, "clap_entry"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->init(ZV_MODULE_PATH));
    auto* factory =
        static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    const clap_plugin* p =
        factory->create_plugin(factory, &HOST, factory->get_plugin_descriptor(factory, 0)->id);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->init(p));
    EXPECT_TRUE(p->activate(p, 1000, 1, 64));
    p->deactivate(p);
    auto* params = static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS));
    char text[64];
    EXPECT_TRUE(params->value_to_text(p, 6, 1200, text, sizeof text));
    auto* state = static_cast<const clap_plugin_state*>(p->get_extension(p, CLAP_EXT_STATE));
    clap_ostream sink{nullptr, [](const clap_ostream*, const void*, uint64_t n) {
                          return static_cast<int64_t>(n);
                      }};
    EXPECT_TRUE(state->save(p, &sink));
    p->destroy(p);
    entry->deinit();
    dlclose(lib);
}

// Bytes a scan may leave behind. AddressSanitizer's __cxa_atexit interceptor adds an exit
// handler of its own to the program's list for every destructor a load registers, which no
// unload takes back: 32 bytes each, a few a scan.
#if defined(__SANITIZE_ADDRESS__)
constexpr long sanitizerPerScan = 256;
#else
constexpr long sanitizerPerScan = 0;
#endif

TEST(Reload, LosesNoMemoryThatGrowsWithTheCount) {
    for (int i = 0; i < 10; ++i) scan(); // what stays once: the loader's records, libraries
    const size_t before = zvtest::heapInUse();
    const int scans = 100;
    for (int i = 0; i < scans; ++i) scan();
    const size_t after = zvtest::heapInUse();
    // Each scan lost about 85 KB. With malloc's thread cache off (the test's environment),
    // whose chunks count as in use, the bytes in use come back exactly.
    EXPECT_LT(static_cast<long>(after) - static_cast<long>(before),
              1024 + scans * sanitizerPerScan);
}

} // namespace
