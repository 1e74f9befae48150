// The archive library's reading calls, bound on first use instead of at the program's start.
//
// libarchive brings a dozen libraries with it (the XML and Unicode ones with their own C++
// runtime). Bound at start, they cost every run of the command-line tool more than a search
// through the index, while only adding a disk and copying out of archives read archives. These
// definitions stand in for the library's own: the first call loads it and each call goes on to
// the library's function of the same name. Where the library cannot be loaded, no archive can be
// opened and every archive stays a plain file.

#include <archive.h>
#include <archive_entry.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

namespace {

void* Library() {
    // The library's interface number has stayed 13 since 2013.
    static void* const handle = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// The library's own function: looked up in the library itself, never in this program.
template <class F> F Real(const char* name) {
    void* handle = Library();
    return handle ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
}

} // namespace

#define ZAVRIN_REAL(name) static const auto real = Real<decltype(&name)>(#name)

extern "C" {

struct archive* archive_read_new(void) {
    ZAVRIN_REAL(archive_read_new);
    return real ? real() : nullptr;
}

// The calls below take an archive, which only exists once the library is loaded.
#define ZAVRIN_FORWARD(result, name, params, args)                                                           \
    result name params {                                                                                     \
        ZAVRIN_REAL(name);                                                                                   \
        return real args;                                                                                    \
    }

ZAVRIN_FORWARD(int, archive_read_free, (struct archive * a), (a))
ZAVRIN_FORWARD(int, archive_read_support_filter_all, (struct archive * a), (a))
ZAVRIN_FORWARD(int, archive_read_support_format_all, (struct archive * a), (a))
ZAVRIN_FORWARD(int, archive_read_support_format_raw, (struct archive * a), (a))
ZAVRIN_FORWARD(int, archive_read_set_callback_data, (struct archive * a, void* data), (a, data))
ZAVRIN_FORWARD(int, archive_read_set_read_callback, (struct archive * a, archive_read_callback* f), (a, f))
ZAVRIN_FORWARD(int, archive_read_set_seek_callback, (struct archive * a, archive_seek_callback* f), (a, f))
ZAVRIN_FORWARD(int, archive_read_set_skip_callback, (struct archive * a, archive_skip_callback* f), (a, f))
ZAVRIN_FORWARD(int, archive_read_open1, (struct archive * a), (a))
ZAVRIN_FORWARD(int, archive_read_next_header, (struct archive * a, struct archive_entry** entry), (a, entry))
ZAVRIN_FORWARD(la_ssize_t, archive_read_data, (struct archive * a, void* buffer, size_t size),
               (a, buffer, size))
ZAVRIN_FORWARD(int, archive_read_data_skip, (struct archive * a), (a))
ZAVRIN_FORWARD(int, archive_read_has_encrypted_entries, (struct archive * a), (a))
ZAVRIN_FORWARD(const char*, archive_error_string, (struct archive * a), (a))
ZAVRIN_FORWARD(int, archive_format, (struct archive * a), (a))
ZAVRIN_FORWARD(const char*, archive_format_name, (struct archive * a), (a))
ZAVRIN_FORWARD(int, archive_filter_count, (struct archive * a), (a))
ZAVRIN_FORWARD(int, archive_entry_size_is_set, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(la_int64_t, archive_entry_size, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(int, archive_entry_mtime_is_set, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(time_t, archive_entry_mtime, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(__LA_MODE_T, archive_entry_filetype, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(__LA_MODE_T, archive_entry_perm, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(__LA_MODE_T, archive_entry_mode, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(const char*, archive_entry_pathname, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(const char*, archive_entry_pathname_utf8, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(const char*, archive_entry_symlink, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(const char*, archive_entry_hardlink, (struct archive_entry * e), (e))
ZAVRIN_FORWARD(int, archive_entry_is_encrypted, (struct archive_entry * e), (e))

void archive_set_error(struct archive* a, int error, const char* format, ...) {
    ZAVRIN_REAL(archive_set_error);
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    real(a, error, "%s", text);
}

} // extern "C"
