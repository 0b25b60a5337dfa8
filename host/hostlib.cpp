/*
 * A small CLAP host. load and unload manage the shared library with its entry and factory, and
 * create makes an instance and looks up its extensions. activate, start, stop and deactivate track
 * flags, so each plug-in call happens only when the state changes. process wraps one buffer per
 * direction together with the event lists, and idle delivers main-thread callbacks and timers.
 * saveState and loadState move state through byte vectors in limited chunks.
 */
#include "host/hostlib.h"
#include "plugin/clap/param_event.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace zh {

bool load(Module& m, const std::string& path, std::string& err) {
    // The module is reset first, so a failed load leaves it empty.
    m = Module();
    // A name without a slash is a file in the current folder, never one found on the
    // library search path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol here, so a missing one fails this call. RTLD_LOCAL keeps the
    // library's symbols away from later loads.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        err = "cannot load " + path + ": " + (e ? e : "unknown error");
        return false;
    }
    auto* entry = static_cast<const clap_plugin_entry*>(dlsym(h, "clap_entry"));
    if (!entry) {
        err = path + " has no clap_entry";
        dlclose(h);
        return false;
    }
    if (!clap_version_is_compatible(entry->clap_version)) {
        err = path + " uses an incompatible CLAP version";
        dlclose(h);
        return false;
    }
    // init receives the file actually opened, including any "./" prefix. Every failure after
    // dlopen closes the handle, and once init has succeeded, deinit runs as well.
    if (!entry->init || !entry->init(file.c_str())) {
        err = path + ": entry init failed";
        dlclose(h);
        return false;
    }
    auto* factory =
        entry->get_factory
            ? static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID))
            : nullptr;
    if (!factory) {
        err = path + " offers no plug-in factory";
        if (entry->deinit) entry->deinit();
        dlclose(h);
        return false;
    }
    m.handle = h;
    m.entry = entry;
    m.factory = factory;
    m.path = path;
    return true;
}

void unload(Module& m) {
    if (m.entry && m.entry->deinit) m.entry->deinit();
    if (m.handle) dlclose(m.handle);
    m = Module();
}

// host services //

static Host* host_of(const clap_host* h) {
    return static_cast<Host*>(h->host_data);
}

static bool register_timer(const clap_host* h, uint32_t period, clap_id* id) {
    if (!id) return false;
    Host* self = host_of(h);
    *id = self->nextTimerId++;
    self->timers.push_back({*id, period});
    return true;
}

static bool unregister_timer(const clap_host* h, clap_id id) {
    auto& t = host_of(h)->timers;
    // Only the first timer with the id is removed, and an unknown id returns false.
    auto it = std::find_if(t.begin(), t.end(), [id](const Host::Timer& x) { return x.id == id; });
    if (it == t.end()) return false;
    t.erase(it);
    return true;
}

static const clap_host_timer_support TIMERS = {register_timer, unregister_timer};

// zhost reads values when it needs them, and the blocks it runs carry the editor's queued
// changes out: rescans and flush requests need no answer.
static void params_rescan(const clap_host*, clap_param_rescan_flags) {}
static void params_clear(const clap_host*, clap_id, clap_param_clear_flags) {}
static void params_request_flush(const clap_host*) {}

static const clap_host_params PARAMS = {params_rescan, params_clear, params_request_flush};

static const void* host_get_extension(const clap_host*, const char* id) {
    if (!id) return nullptr;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &TIMERS;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &PARAMS;
    return nullptr;
}

// zhost restarts and processes on its own schedule.
static void host_request_restart(const clap_host*) {}
static void host_request_process(const clap_host*) {}
static void host_request_callback(const clap_host* h) {
    // This only sets a flag; on_main_thread is called at the next idle.
    host_of(h)->callbackRequested = true;
}

Host::Host() {
    // host_data is this, which host_of casts back. The Host must therefore outlive the instance
    // and stay at the same address.
    host = {CLAP_RECORD_VERSION,
            this,
            "zhost",
            "kestrimon",
            "",
            "1.0",
            host_get_extension,
            host_request_restart,
            host_request_process,
            host_request_callback};
}

// instance //

template <class T> static const T* ext(const clap_plugin* p, const char* id) {
    return static_cast<const T*>(p->get_extension(p, id));
}

bool create(Instance& in, const Module& m, Host& h, const std::string& id, std::string& err) {
    in = Instance();
    std::string pid = id;
    if (pid.empty()) {
        const clap_plugin_descriptor* d = m.factory->get_plugin_count(m.factory) > 0
                                              ? m.factory->get_plugin_descriptor(m.factory, 0)
                                              : nullptr;
        if (!d || !d->id) {
            err = "the module describes no plug-in";
            return false;
        }
        pid = d->id;
    }
    const clap_plugin* p = m.factory->create_plugin(m.factory, &h.host, pid.c_str());
    if (!p) {
        err = "the factory cannot create " + pid;
        return false;
    }
    // When init fails the plug-in is destroyed here and the Instance stays empty.
    if (!p->init(p)) {
        p->destroy(p);
        err = "plug-in init failed";
        return false;
    }
    in.host = &h;
    in.plugin = p;
    in.params = ext<clap_plugin_params>(p, CLAP_EXT_PARAMS);
    in.state = ext<clap_plugin_state>(p, CLAP_EXT_STATE);
    in.ports = ext<clap_plugin_audio_ports>(p, CLAP_EXT_AUDIO_PORTS);
    in.cap = ext<clap_plugin_configurable_audio_ports>(p, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    // The second extension id is tried only when the first gives nothing.
    if (!in.cap)
        in.cap =
            ext<clap_plugin_configurable_audio_ports>(p, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT);
    in.latency = ext<clap_plugin_latency>(p, CLAP_EXT_LATENCY);
    in.gui = ext<clap_plugin_gui>(p, CLAP_EXT_GUI);
    in.timer = ext<clap_plugin_timer_support>(p, CLAP_EXT_TIMER_SUPPORT);
    return true;
}

void destroy(Instance& in) {
    if (!in.plugin) return;
    // The order is stop, then deactivate, then destroy. The reset that follows makes a second
    // destroy do nothing.
    stop(in);
    deactivate(in);
    in.plugin->destroy(in.plugin);
    in = Instance();
}

bool activate(Instance& in, double rate, uint32_t minFrames, uint32_t maxFrames) {
    // Reactivating deactivates first, and that also stops processing.
    if (in.active) deactivate(in);
    in.active = in.plugin->activate(in.plugin, rate, minFrames, maxFrames);
    return in.active;
}

void deactivate(Instance& in) {
    // Stopping comes first, so processing never outlives activation.
    stop(in);
    if (!in.active) return;
    in.plugin->deactivate(in.plugin);
    in.active = false;
}

bool start(Instance& in) {
    if (!in.active) return false;
    if (!in.processing) in.processing = in.plugin->start_processing(in.plugin);
    return in.processing;
}

void stop(Instance& in) {
    if (!in.processing) return;
    in.plugin->stop_processing(in.plugin);
    in.processing = false;
}

void idle(Instance& in) {
    Host& h = *in.host;
    if (h.callbackRequested) {
        h.callbackRequested = false;
        in.plugin->on_main_thread(in.plugin);
    }
    if (!in.timer) return;
    // A callback may remove timers; fire those registered when the round began.
    std::vector<Host::Timer> round = h.timers;
    for (const Host::Timer& t : round) in.timer->on_timer(in.plugin, t.id);
}

// event lists //

static uint32_t in_size(const clap_input_events* l) {
    return static_cast<uint32_t>(static_cast<const InEvents*>(l->ctx)->events.size());
}

static const clap_event_header* in_get(const clap_input_events* l, uint32_t i) {
    auto* self = static_cast<const InEvents*>(l->ctx);
    if (i >= self->events.size()) return nullptr;
    return reinterpret_cast<const clap_event_header*>(self->events[i].data());
}

// An event's bytes in 8-byte aligned storage.
static std::vector<uint64_t> copy_event(const clap_event_header* e) {
    // At least a full header is copied even when size claims less. A 20-byte event takes 3 words,
    // and the 4 bytes past it stay zero.
    size_t size = std::max<size_t>(e->size, sizeof *e);
    std::vector<uint64_t> words((size + 7) / 8);
    std::memcpy(words.data(), e, size);
    return words;
}

InEvents::InEvents() {
    list = {this, in_size, in_get};
}

void InEvents::push(const clap_event_header* e) {
    events.push_back(copy_event(e));
}

void InEvents::paramValue(clap_id id, double value, uint32_t time) {
    const clap_event_param_value ev = param_value_event(id, value, time);
    push(&ev.header);
}

static bool out_push(const clap_output_events* l, const clap_event_header* e) {
    auto* self = static_cast<OutEvents*>(l->ctx);
    ++self->pushes;
    // pushes counts every attempt, refused ones included. An event shorter than a header is
    // refused.
    if (self->refuse || !e || e->size < sizeof(clap_event_header)) return false;
    self->events.push_back(copy_event(e));
    return true;
}

OutEvents::OutEvents() {
    list = {this, out_push};
}

// processing //

clap_process_status process(Instance& in, float* const* inputs, uint32_t chIn,
                            float* const* outputs, uint32_t chOut, uint32_t n, const InEvents* ev,
                            OutEvents* out) {
    clap_audio_buffer ib{const_cast<float**>(inputs), nullptr, chIn, 0, 0};
    clap_audio_buffer ob{const_cast<float**>(outputs), nullptr, chOut, 0, 0};
    clap_process pr{};
    // A steady_time of -1 marks it unknown; no transport is given.
    pr.steady_time = -1;
    pr.frames_count = n;
    pr.transport = nullptr;
    pr.audio_inputs = &ib;
    pr.audio_outputs = &ob;
    pr.audio_inputs_count = 1;
    pr.audio_outputs_count = 1;
    // With no input list the plug-in reads a shared empty one. With no output list, sink takes the
    // events and drops them at return.
    static const InEvents none;
    pr.in_events = ev ? &ev->list : &none.list;
    pr.out_events = out ? &out->list : nullptr;
    OutEvents sink;
    if (!out) pr.out_events = &sink.list;
    return in.plugin->process(in.plugin, &pr);
}

// state streams //

namespace {

struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t pos;
    size_t maxPerCall;
};

struct Writer {
    std::vector<uint8_t>* bytes;
    size_t maxPerCall;
};

} // namespace

static int64_t stream_read(const clap_istream* s, void* buf, uint64_t size) {
    auto* r = static_cast<Reader*>(s->ctx);
    // n is the smallest of the request, the per-call limit and the bytes left. With 10 bytes, pos
    // 8, a limit of 4 and a request of 100, it reads 2; at the end it returns 0.
    size_t n = std::min<uint64_t>({size, r->maxPerCall, r->bytes->size() - r->pos});
    if (n > 0) std::memcpy(buf, r->bytes->data() + r->pos, n);
    r->pos += n;
    return static_cast<int64_t>(n);
}

static int64_t stream_write(const clap_ostream* s, const void* buf, uint64_t size) {
    auto* w = static_cast<Writer*>(s->ctx);
    // A write longer than maxPerCall is reported as short, so the plug-in has to loop. The limit
    // is raised to at least 1 in saveState, so every call makes progress.
    size_t n = std::min<uint64_t>(size, w->maxPerCall);
    auto* b = static_cast<const uint8_t*>(buf);
    w->bytes->insert(w->bytes->end(), b, b + n);
    return static_cast<int64_t>(n);
}

bool saveState(const Instance& in, std::vector<uint8_t>& bytes, size_t maxPerCall) {
    bytes.clear();
    if (!in.state) return false;
    Writer w{&bytes, std::max<size_t>(maxPerCall, 1)};
    clap_ostream s{&w, stream_write};
    return in.state->save(in.plugin, &s);
}

bool loadState(const Instance& in, const std::vector<uint8_t>& bytes, size_t maxPerCall) {
    if (!in.state) return false;
    Reader r{&bytes, 0, std::max<size_t>(maxPerCall, 1)};
    clap_istream s{&r, stream_read};
    return in.state->load(in.plugin, &s);
}

std::string valueText(const Instance& in, clap_id id, double value) {
    char buf[256] = {};
    // The result is empty when the plug-in has no params extension or refuses the conversion.
    if (!in.params || !in.params->value_to_text(in.plugin, id, value, buf, sizeof buf)) return {};
    return buf;
}

} // namespace zh
