/*
 * Declares plain C-layout structs, constants and function-pointer tables for the CLAP plug-in
 * interface, so the shell and the test host can pass them across a shared-library boundary. The
 * entry's get_factory returns a factory, whose create_plugin yields a clap_plugin_t vtable. Each
 * process call carries a clap_process_t that points at audio buffers and event lists. Extensions
 * on either side are found by id string through get_extension and returned as the matching vtable
 * struct. Since everything is data or function pointers, field order and padding are the contract,
 * and the static_asserts at the end pin them.
 */
#pragma once

// Our own declarations of the part of the CLAP 1.2.7 C ABI that the plug-in
// shell and its test host use. Every struct is checked against the public
// ABI's size and field offsets on x86-64 Linux below, so a slip cannot hide.

#include <cstddef>
#include <cstdint>

//==============================================================================
// Versions, ids and strings

struct clap_version_t
{
    // Three 4-byte fields give 12 bytes with 4-byte alignment, so a following pointer starts at
    // offset 16.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

inline constexpr clap_version_t clapVersion { 1, 2, 7 };

using clap_id = uint32_t;
// An all-ones value, 4294967295, that serves as a sentinel for no id, for example in
// in_place_pair.
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// The fixed char array sizes used for names and module paths; a stored string and its terminator
// must fit inside them.
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

//==============================================================================
// Events

struct clap_event_header_t
{
    // Because each event states its own length, a reader can step past an event type it does not
    // handle.
    uint32_t size;      // bytes of the whole event
    uint32_t time;      // sample offset inside the block
    // The type numbers below apply to events whose space_id is CLAP_CORE_EVENT_SPACE_ID.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// The enum's underlying type is uint16_t so its values fit the header's type field.
enum : uint16_t
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12
};

// Bits tested in header.flags; the two flags can be set independently.
inline constexpr uint32_t CLAP_EVENT_IS_LIVE = 1u << 0;
inline constexpr uint32_t CLAP_EVENT_DONT_RECORD = 1u << 1;

// The header fills 16 bytes. key ends at 26, so 6 padding bytes bring the double velocity to 32,
// for 40 bytes in all.
struct clap_event_note_t
{
    clap_event_header_t header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double velocity;    // 0..1
};

struct clap_event_param_value_t
{
    clap_event_header_t header;
    clap_id param_id;
    // param_id ends at 20, so the pointer cookie is aligned up to 24. After key ends at 42, value
    // is aligned to 48, giving 56 bytes.
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;       // plain value, in the parameter's own units
};

// Holds no pointer or double, so its 20 bytes need no trailing padding.
struct clap_event_param_gesture_t
{
    clap_event_header_t header;
    clap_id param_id;
};

// data spans bytes 18 to 20, and the struct rounds up to 24 because the header's fields are 4-byte
// aligned.
struct clap_event_midi_t
{
    clap_event_header_t header;
    uint16_t port_index;
    uint8_t data[3];
};

// port_index ends at 18, so buffer is aligned to 24. size sits at 32 and the struct pads to 40.
struct clap_event_midi_sysex_t
{
    clap_event_header_t header;
    uint16_t port_index;
    const uint8_t* buffer;
    uint32_t size;
};

// size and get receive the list itself, so the implementation reaches its own data through ctx;
// valid indices run from 0 to size minus 1.
struct clap_input_events_t
{
    void* ctx;
    uint32_t (*size) (const clap_input_events_t* list);
    const clap_event_header_t* (*get) (const clap_input_events_t* list, uint32_t index);
};

// try_push returns false when the event is not accepted.
struct clap_output_events_t
{
    void* ctx;
    bool (*try_push) (const clap_output_events_t* list, const clap_event_header_t* event);
};

//==============================================================================
// Audio buffers and the process call

struct clap_audio_buffer_t
{
    // Arrays of per-channel sample pointers, one for 32-bit and one for 64-bit samples.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // For a stereo buffer, a mask of 3 marks both channels constant and 1 marks only channel 0.
    uint64_t constant_mask;  // bit c: channel c holds one value for the whole block
};

// Being an incomplete type, it can only be held and passed by pointer.
struct clap_event_transport_t;  // passed through, never read

// frames_count is the number of samples in each channel buffer for this call. The two counts give
// the lengths of the input and output buffer arrays.
struct clap_process_t
{
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

using clap_process_status = int32_t;

// The values process returns; the enum is typed as clap_process_status so they convert without
// narrowing.
enum : clap_process_status
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4
};

//==============================================================================
// Host, plug-in, descriptor, factory and entry

struct clap_host_t
{
    // The 12-byte version is padded to 16 before host_data. The four strings and four callbacks
    // follow as 8-byte fields.
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns the host's vtable for an extension id, such as a clap_host_params_t for
    // CLAP_EXT_PARAMS.
    const void* (*get_extension) (const clap_host_t* host, const char* extension_id);
    void (*request_restart) (const clap_host_t* host);
    void (*request_process) (const clap_host_t* host);
    void (*request_callback) (const clap_host_t* host);
};

struct clap_plugin_descriptor_t
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // An array of feature strings, such as CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, that ends with a null
    // pointer.
    const char* const* features;  // null-terminated
};

struct clap_plugin_t
{
    const clap_plugin_descriptor_t* desc;
    // An opaque slot for the implementer's per-instance data, which each callback can reach
    // through the plugin pointer it receives.
    void* plugin_data;
    bool (*init) (const clap_plugin_t* plugin);
    void (*destroy) (const clap_plugin_t* plugin);
    // The host passes the sample rate and the range of frames_count values that later process
    // calls may use.
    bool (*activate) (const clap_plugin_t* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const clap_plugin_t* plugin);
    bool (*start_processing) (const clap_plugin_t* plugin);
    void (*stop_processing) (const clap_plugin_t* plugin);
    void (*reset) (const clap_plugin_t* plugin);
    clap_process_status (*process) (const clap_plugin_t* plugin, const clap_process_t* process);
    const void* (*get_extension) (const clap_plugin_t* plugin, const char* id);
    void (*on_main_thread) (const clap_plugin_t* plugin);
};

struct clap_plugin_factory_t
{
    // The plug-in ids passed to create_plugin are the id strings of the descriptors returned here.
    uint32_t (*get_plugin_count) (const clap_plugin_factory_t* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const clap_plugin_factory_t* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin) (const clap_plugin_factory_t* factory, const clap_host_t* host, const char* plugin_id);
};

struct clap_plugin_entry_t
{
    clap_version_t clap_version;
    // init receives the path of the plug-in file. get_factory maps an id such as
    // CLAP_PLUGIN_FACTORY_ID to the matching factory struct.
    bool (*init) (const char* plugin_path);
    void (*deinit) ();
    const void* (*get_factory) (const char* factory_id);
};

// Id strings are compared by their characters, not by pointer.
inline constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";
inline constexpr const char* CLAP_PLUGIN_FEATURE_AUDIO_EFFECT = "audio-effect";

//==============================================================================
// Extension ids

inline constexpr const char* CLAP_EXT_PARAMS = "clap.params";
inline constexpr const char* CLAP_EXT_STATE = "clap.state";
inline constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
inline constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";
inline constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
inline constexpr const char* CLAP_EXT_TAIL = "clap.tail";
inline constexpr const char* CLAP_EXT_RENDER = "clap.render";
inline constexpr const char* CLAP_EXT_TRACK_INFO = "clap.track-info";
// A second id string for the track-info extension, so a lookup can match either spelling.
inline constexpr const char* CLAP_EXT_TRACK_INFO_COMPAT = "clap.track-info.draft/1";
inline constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
inline constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";
inline constexpr const char* CLAP_EXT_GUI = "clap.gui";
inline constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";
inline constexpr const char* CLAP_EXT_LOG = "clap.log";

//==============================================================================
// params

inline constexpr uint32_t CLAP_PARAM_IS_STEPPED = 1u << 0;
// These are bits of clap_param_info_t.flags.
inline constexpr uint32_t CLAP_PARAM_IS_AUTOMATABLE = 1u << 5;
// CLAP_PARAM_RESCAN_VALUES shares bit 0 with CLAP_PARAM_IS_STEPPED, but it goes in the flags
// passed to the host's rescan, a different field.
inline constexpr uint32_t CLAP_PARAM_RESCAN_VALUES = 1u << 0;

// name starts at 16, module at 16 + 256 = 272, and min_value at 272 + 1024 = 1296. Three doubles
// end the struct at 1320.
struct clap_param_info_t
{
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    // These bounds and the default are plain values, in the same units as
    // clap_event_param_value_t.value.
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params_t
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // flush takes event lists so parameter changes can be exchanged outside a process call.
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
};

struct clap_host_params_t
{
    // rescan takes a mask of the CLAP_PARAM_RESCAN_* bits.
    void (*rescan) (const clap_host_t* host, uint32_t flags);
    void (*clear) (const clap_host_t* host, clap_id param_id, uint32_t flags);
    void (*request_flush) (const clap_host_t* host);
};

//==============================================================================
// state

struct clap_istream_t
{
    void* ctx;
    // Since a read can return fewer bytes than asked, a loader keeps reading until it gets 0 or a
    // negative value.
    int64_t (*read) (const clap_istream_t* stream, void* buffer, uint64_t size);  // bytes read, 0 at end, < 0 on error
};

struct clap_ostream_t
{
    void* ctx;
    // The return value can be below size, so a saver loops until every byte is written or the
    // result is negative.
    int64_t (*write) (const clap_ostream_t* stream, const void* buffer, uint64_t size);  // bytes written, < 0 on error
};

struct clap_plugin_state_t
{
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
};

//==============================================================================
// audio-ports and note-ports

inline constexpr uint32_t CLAP_AUDIO_PORT_IS_MAIN = 1u << 0;
// The port_type string for a two-channel port.
inline constexpr const char* CLAP_PORT_STEREO = "stereo";

// name fills bytes 4 to 259. flags and channel_count follow, then 4 padding bytes put port_type at
// 272. in_place_pair ends at 284, padded to 288.
struct clap_audio_port_info_t
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Holds CLAP_INVALID_ID when the port has no in-place partner.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports_t
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
};

// supported_dialects is a mask of these bits, while preferred_dialect holds a single one of them.
inline constexpr uint32_t CLAP_NOTE_DIALECT_CLAP = 1u << 0;
inline constexpr uint32_t CLAP_NOTE_DIALECT_MIDI = 1u << 1;

// There are no pointers, so 4-byte alignment gives 12 + 256 = 268 bytes with no tail padding.
struct clap_note_port_info_t
{
    clap_id id;
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports_t
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
};

//==============================================================================
// latency, tail, render, track-info

struct clap_plugin_latency_t { uint32_t (*get) (const clap_plugin_t* plugin); };
// Callbacks the plug-in makes to tell the host that its latency or tail length has changed.
struct clap_host_latency_t   { void (*changed) (const clap_host_t* host); };
struct clap_plugin_tail_t    { uint32_t (*get) (const clap_plugin_t* plugin); };
struct clap_host_tail_t      { void (*changed) (const clap_host_t* host); };

using clap_plugin_render_mode = int32_t;
// The argument values for clap_plugin_render_t.set.
enum : clap_plugin_render_mode { CLAP_RENDER_REALTIME = 0, CLAP_RENDER_OFFLINE = 1 };

struct clap_plugin_render_t
{
    bool (*has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    bool (*set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
};

struct clap_plugin_track_info_t { void (*changed) (const clap_plugin_t* plugin); };

//==============================================================================
// timer-support and posix-fd-support

struct clap_plugin_timer_support_t { void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id); };

// register_timer writes the new timer's id through timer_id; that id is the one passed later to
// on_timer and unregister_timer.
struct clap_host_timer_support_t
{
    bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
};

// Bits combined in the flags for register_fd and modify_fd, and reported back through on_fd.
inline constexpr uint32_t CLAP_POSIX_FD_READ = 1u << 0;
inline constexpr uint32_t CLAP_POSIX_FD_WRITE = 1u << 1;
inline constexpr uint32_t CLAP_POSIX_FD_ERROR = 1u << 2;

struct clap_plugin_posix_fd_support_t { void (*on_fd) (const clap_plugin_t* plugin, int fd, uint32_t flags); };

struct clap_host_posix_fd_support_t
{
    bool (*register_fd) (const clap_host_t* host, int fd, uint32_t flags);
    bool (*modify_fd) (const clap_host_t* host, int fd, uint32_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
};

//==============================================================================
// gui

inline constexpr const char* CLAP_WINDOW_API_X11 = "x11";

// api names which union member holds the window handle. Every member is 8 bytes on LP64, so the
// union starts at 8 and the struct is 16 bytes.
struct clap_window_t
{
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

// The three bools occupy bytes 0 to 2 and one padding byte follows, so aspect_ratio_width lands at
// 4, for 12 bytes in all.
struct clap_gui_resize_hints_t
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

// Fifteen function pointers, 120 bytes. create must succeed before the size, parent and show calls
// have a view to work on.
struct clap_plugin_gui_t
{
    bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin_t* plugin);
    bool (*set_scale) (const clap_plugin_t* plugin, double scale);
    bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin_t* plugin);
    bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (*show) (const clap_plugin_t* plugin);
    bool (*hide) (const clap_plugin_t* plugin);
};

struct clap_host_gui_t
{
    // Calls the plug-in makes to ask the host to resize, show or hide its window, or to report
    // that it closed.
    void (*resize_hints_changed) (const clap_host_t* host);
    bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host_t* host);
    bool (*request_hide) (const clap_host_t* host);
    void (*closed) (const clap_host_t* host, bool was_destroyed);
};

//==============================================================================
// thread-check and log

struct clap_host_thread_check_t
{
    // Lets plug-in code ask which host thread it is running on.
    bool (*is_main_thread) (const clap_host_t* host);
    bool (*is_audio_thread) (const clap_host_t* host);
};

using clap_log_severity = int32_t;
// The severity values passed to clap_host_log_t.log.
enum : clap_log_severity
{
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6
};

struct clap_host_log_t
{
    void (*log) (const clap_host_t* host, clap_log_severity severity, const char* message);
};

//==============================================================================
// The public ABI's sizes and offsets on x86-64 Linux (LP64).

#if defined (__x86_64__) && defined (__linux__)
 #define QV_CHECK_SIZE(type, bytes) static_assert (sizeof (type) == (bytes), #type " size")
 // Both macros turn a mismatch into a compile error whose message names the type and field. The
 // block compiles only on x86-64 Linux; on other targets no layout is checked.
 #define QV_CHECK_OFFSET(type, field, bytes) static_assert (offsetof (type, field) == (bytes), #type "." #field " offset")

QV_CHECK_SIZE (clap_version_t, 12);
QV_CHECK_OFFSET (clap_version_t, minor, 4);
QV_CHECK_OFFSET (clap_version_t, revision, 8);

QV_CHECK_SIZE (clap_event_header_t, 16);
QV_CHECK_OFFSET (clap_event_header_t, time, 4);
QV_CHECK_OFFSET (clap_event_header_t, space_id, 8);
QV_CHECK_OFFSET (clap_event_header_t, type, 10);
QV_CHECK_OFFSET (clap_event_header_t, flags, 12);

// 16 for the header, plus 10 bytes of ids, plus 6 padding bytes, plus an 8-byte velocity, gives
// 40.
QV_CHECK_SIZE (clap_event_note_t, 40);
QV_CHECK_OFFSET (clap_event_note_t, note_id, 16);
QV_CHECK_OFFSET (clap_event_note_t, port_index, 20);
QV_CHECK_OFFSET (clap_event_note_t, channel, 22);
QV_CHECK_OFFSET (clap_event_note_t, key, 24);
QV_CHECK_OFFSET (clap_event_note_t, velocity, 32);

QV_CHECK_SIZE (clap_event_param_value_t, 56);
QV_CHECK_OFFSET (clap_event_param_value_t, param_id, 16);
QV_CHECK_OFFSET (clap_event_param_value_t, cookie, 24);
QV_CHECK_OFFSET (clap_event_param_value_t, note_id, 32);
QV_CHECK_OFFSET (clap_event_param_value_t, port_index, 36);
QV_CHECK_OFFSET (clap_event_param_value_t, channel, 38);
QV_CHECK_OFFSET (clap_event_param_value_t, key, 40);
QV_CHECK_OFFSET (clap_event_param_value_t, value, 48);

QV_CHECK_SIZE (clap_event_param_gesture_t, 20);
QV_CHECK_OFFSET (clap_event_param_gesture_t, param_id, 16);

QV_CHECK_SIZE (clap_event_midi_t, 24);
QV_CHECK_OFFSET (clap_event_midi_t, port_index, 16);
QV_CHECK_OFFSET (clap_event_midi_t, data, 18);

QV_CHECK_SIZE (clap_event_midi_sysex_t, 40);
QV_CHECK_OFFSET (clap_event_midi_sysex_t, port_index, 16);
QV_CHECK_OFFSET (clap_event_midi_sysex_t, buffer, 24);
QV_CHECK_OFFSET (clap_event_midi_sysex_t, size, 32);

QV_CHECK_SIZE (clap_input_events_t, 24);
QV_CHECK_OFFSET (clap_input_events_t, size, 8);
QV_CHECK_OFFSET (clap_input_events_t, get, 16);
QV_CHECK_SIZE (clap_output_events_t, 16);
QV_CHECK_OFFSET (clap_output_events_t, try_push, 8);

QV_CHECK_SIZE (clap_audio_buffer_t, 32);
QV_CHECK_OFFSET (clap_audio_buffer_t, data64, 8);
QV_CHECK_OFFSET (clap_audio_buffer_t, channel_count, 16);
QV_CHECK_OFFSET (clap_audio_buffer_t, latency, 20);
QV_CHECK_OFFSET (clap_audio_buffer_t, constant_mask, 24);

// Four bytes of padding after frames_count put transport at 16, and the two 4-byte counts share
// the slot at 40.
QV_CHECK_SIZE (clap_process_t, 64);
QV_CHECK_OFFSET (clap_process_t, frames_count, 8);
QV_CHECK_OFFSET (clap_process_t, transport, 16);
QV_CHECK_OFFSET (clap_process_t, audio_inputs, 24);
QV_CHECK_OFFSET (clap_process_t, audio_outputs, 32);
QV_CHECK_OFFSET (clap_process_t, audio_inputs_count, 40);
QV_CHECK_OFFSET (clap_process_t, audio_outputs_count, 44);
QV_CHECK_OFFSET (clap_process_t, in_events, 48);
QV_CHECK_OFFSET (clap_process_t, out_events, 56);

// A padded 16-byte version, then nine 8-byte fields, ends at 16 + 72 = 88.
QV_CHECK_SIZE (clap_host_t, 88);
QV_CHECK_OFFSET (clap_host_t, host_data, 16);
QV_CHECK_OFFSET (clap_host_t, name, 24);
QV_CHECK_OFFSET (clap_host_t, vendor, 32);
QV_CHECK_OFFSET (clap_host_t, url, 40);
QV_CHECK_OFFSET (clap_host_t, version, 48);
QV_CHECK_OFFSET (clap_host_t, get_extension, 56);
QV_CHECK_OFFSET (clap_host_t, request_restart, 64);
QV_CHECK_OFFSET (clap_host_t, request_process, 72);
QV_CHECK_OFFSET (clap_host_t, request_callback, 80);

QV_CHECK_SIZE (clap_plugin_descriptor_t, 88);
QV_CHECK_OFFSET (clap_plugin_descriptor_t, id, 16);
QV_CHECK_OFFSET (clap_plugin_descriptor_t, name, 24);
QV_CHECK_OFFSET (clap_plugin_descriptor_t, vendor, 32);
QV_CHECK_OFFSET (clap_plugin_descriptor_t, url, 40);
QV_CHECK_OFFSET (clap_plugin_descriptor_t, manual_url, 48);
QV_CHECK_OFFSET (clap_plugin_descriptor_t, support_url, 56);
QV_CHECK_OFFSET (clap_plugin_descriptor_t, version, 64);
QV_CHECK_OFFSET (clap_plugin_descriptor_t, description, 72);
QV_CHECK_OFFSET (clap_plugin_descriptor_t, features, 80);

QV_CHECK_SIZE (clap_plugin_t, 96);
QV_CHECK_OFFSET (clap_plugin_t, plugin_data, 8);
QV_CHECK_OFFSET (clap_plugin_t, init, 16);
QV_CHECK_OFFSET (clap_plugin_t, destroy, 24);
QV_CHECK_OFFSET (clap_plugin_t, activate, 32);
QV_CHECK_OFFSET (clap_plugin_t, deactivate, 40);
QV_CHECK_OFFSET (clap_plugin_t, start_processing, 48);
QV_CHECK_OFFSET (clap_plugin_t, stop_processing, 56);
QV_CHECK_OFFSET (clap_plugin_t, reset, 64);
QV_CHECK_OFFSET (clap_plugin_t, process, 72);
QV_CHECK_OFFSET (clap_plugin_t, get_extension, 80);
QV_CHECK_OFFSET (clap_plugin_t, on_main_thread, 88);

QV_CHECK_SIZE (clap_plugin_factory_t, 24);
QV_CHECK_OFFSET (clap_plugin_factory_t, get_plugin_descriptor, 8);
QV_CHECK_OFFSET (clap_plugin_factory_t, create_plugin, 16);

QV_CHECK_SIZE (clap_plugin_entry_t, 40);
QV_CHECK_OFFSET (clap_plugin_entry_t, init, 16);
QV_CHECK_OFFSET (clap_plugin_entry_t, deinit, 24);
QV_CHECK_OFFSET (clap_plugin_entry_t, get_factory, 32);

// The default_value at 1312 plus 8 bytes gives the 1320-byte total.
QV_CHECK_SIZE (clap_param_info_t, 1320);
QV_CHECK_OFFSET (clap_param_info_t, flags, 4);
QV_CHECK_OFFSET (clap_param_info_t, cookie, 8);
QV_CHECK_OFFSET (clap_param_info_t, name, 16);
QV_CHECK_OFFSET (clap_param_info_t, module, 272);
QV_CHECK_OFFSET (clap_param_info_t, min_value, 1296);
QV_CHECK_OFFSET (clap_param_info_t, max_value, 1304);
QV_CHECK_OFFSET (clap_param_info_t, default_value, 1312);

QV_CHECK_SIZE (clap_plugin_params_t, 48);
QV_CHECK_OFFSET (clap_plugin_params_t, get_info, 8);
QV_CHECK_OFFSET (clap_plugin_params_t, get_value, 16);
QV_CHECK_OFFSET (clap_plugin_params_t, value_to_text, 24);
QV_CHECK_OFFSET (clap_plugin_params_t, text_to_value, 32);
QV_CHECK_OFFSET (clap_plugin_params_t, flush, 40);
QV_CHECK_SIZE (clap_host_params_t, 24);
QV_CHECK_OFFSET (clap_host_params_t, clear, 8);
QV_CHECK_OFFSET (clap_host_params_t, request_flush, 16);

QV_CHECK_SIZE (clap_istream_t, 16);
QV_CHECK_OFFSET (clap_istream_t, read, 8);
QV_CHECK_SIZE (clap_ostream_t, 16);
QV_CHECK_OFFSET (clap_ostream_t, write, 8);
QV_CHECK_SIZE (clap_plugin_state_t, 16);
QV_CHECK_OFFSET (clap_plugin_state_t, load, 8);

// The 288 includes 4 bytes of tail padding after in_place_pair, keeping the 8-byte pointer
// alignment.
QV_CHECK_SIZE (clap_audio_port_info_t, 288);
QV_CHECK_OFFSET (clap_audio_port_info_t, name, 4);
QV_CHECK_OFFSET (clap_audio_port_info_t, flags, 260);
QV_CHECK_OFFSET (clap_audio_port_info_t, channel_count, 264);
QV_CHECK_OFFSET (clap_audio_port_info_t, port_type, 272);
QV_CHECK_OFFSET (clap_audio_port_info_t, in_place_pair, 280);
QV_CHECK_SIZE (clap_plugin_audio_ports_t, 16);
QV_CHECK_OFFSET (clap_plugin_audio_ports_t, get, 8);

QV_CHECK_SIZE (clap_note_port_info_t, 268);
QV_CHECK_OFFSET (clap_note_port_info_t, supported_dialects, 4);
QV_CHECK_OFFSET (clap_note_port_info_t, preferred_dialect, 8);
QV_CHECK_OFFSET (clap_note_port_info_t, name, 12);
QV_CHECK_SIZE (clap_plugin_note_ports_t, 16);
QV_CHECK_OFFSET (clap_plugin_note_ports_t, get, 8);

QV_CHECK_SIZE (clap_plugin_latency_t, 8);
QV_CHECK_SIZE (clap_host_latency_t, 8);
QV_CHECK_SIZE (clap_plugin_tail_t, 8);
QV_CHECK_SIZE (clap_host_tail_t, 8);
QV_CHECK_SIZE (clap_plugin_render_t, 16);
QV_CHECK_OFFSET (clap_plugin_render_t, set, 8);
QV_CHECK_SIZE (clap_plugin_track_info_t, 8);

QV_CHECK_SIZE (clap_plugin_timer_support_t, 8);
QV_CHECK_SIZE (clap_host_timer_support_t, 16);
QV_CHECK_OFFSET (clap_host_timer_support_t, unregister_timer, 8);
QV_CHECK_SIZE (clap_plugin_posix_fd_support_t, 8);
QV_CHECK_SIZE (clap_host_posix_fd_support_t, 24);
QV_CHECK_OFFSET (clap_host_posix_fd_support_t, modify_fd, 8);
QV_CHECK_OFFSET (clap_host_posix_fd_support_t, unregister_fd, 16);

// An 8-byte api pointer plus the 8-byte union makes 16.
QV_CHECK_SIZE (clap_window_t, 16);
QV_CHECK_OFFSET (clap_window_t, x11, 8);
QV_CHECK_SIZE (clap_gui_resize_hints_t, 12);
QV_CHECK_OFFSET (clap_gui_resize_hints_t, can_resize_vertically, 1);
QV_CHECK_OFFSET (clap_gui_resize_hints_t, preserve_aspect_ratio, 2);
QV_CHECK_OFFSET (clap_gui_resize_hints_t, aspect_ratio_width, 4);
QV_CHECK_OFFSET (clap_gui_resize_hints_t, aspect_ratio_height, 8);
// Fifteen 8-byte pointers, with hide as the last at 14 * 8 = 112.
QV_CHECK_SIZE (clap_plugin_gui_t, 120);
QV_CHECK_OFFSET (clap_plugin_gui_t, create, 16);
QV_CHECK_OFFSET (clap_plugin_gui_t, get_size, 40);
QV_CHECK_OFFSET (clap_plugin_gui_t, set_parent, 80);
QV_CHECK_OFFSET (clap_plugin_gui_t, hide, 112);
QV_CHECK_SIZE (clap_host_gui_t, 40);
QV_CHECK_OFFSET (clap_host_gui_t, request_resize, 8);
QV_CHECK_OFFSET (clap_host_gui_t, closed, 32);

QV_CHECK_SIZE (clap_host_thread_check_t, 16);
QV_CHECK_OFFSET (clap_host_thread_check_t, is_audio_thread, 8);
// A single function pointer, so the struct is exactly 8 bytes.
QV_CHECK_SIZE (clap_host_log_t, 8);

 #undef QV_CHECK_SIZE
 #undef QV_CHECK_OFFSET
#endif
