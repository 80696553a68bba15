/*
 * Keeps one store's text under one localStorage key through four small JavaScript functions. Each
 * of them catches what the browser throws and returns a code or null instead, and the member
 * functions turn that into a status or a reason. Keys and values cross as pointers into the
 * module's memory, and a string coming back is allocated in JavaScript and freed in C++ by Text.
 */
#include "platform/web/WebStorage.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

// clang-format off
// 1 when a value can be written beside the key (then removed); 0 when the browser refuses.
EM_JS(int, bp_storage_check, (const char* key, const char* sample, int length), {
    try {
        const probe = UTF8ToString(key) + ".check";
        localStorage.setItem(probe, UTF8ToString(sample, length));
        localStorage.removeItem(probe);
        return 1;
    } catch (e) {
        return 0;
    }
});
// The value (malloc'd), or null when there is none; *state: 0 missing, 1 read, 2 refused.
EM_JS(char*, bp_storage_get, (const char* key, int* state), {
    try {
        const value = localStorage.getItem(UTF8ToString(key));
        // state is a byte address and HEAP32 is indexed in 32-bit units, hence the shift by 2.
        HEAP32[state >> 2] = value === null ? 0 : 1;
        if (value === null) return 0;
        // lengthBytesUTF8 leaves out the terminating zero, which stringToUTF8 also writes.
        const size = lengthBytesUTF8(value) + 1;
        const copy = _malloc(size);
        stringToUTF8(value, copy, size);
        return copy;
    } catch (e) {
        HEAP32[state >> 2] = 2;
        return 0;
    }
});
// 1 when stored; 0 when the browser refused (a full quota among others).
EM_JS(int, bp_storage_set, (const char* key, const char* value, int length), {
    try {
        localStorage.setItem(UTF8ToString(key), UTF8ToString(value, length));
        return 1;
    } catch (e) {
        return 0;
    }
});
// Renames the key to key + ".damaged-<time>"; the new key (malloc'd), or null.
EM_JS(char*, bp_storage_move_aside, (const char* key), {
    try {
        const from = UTF8ToString(key);
        // Eight digits of date, a dash and six digits of time make the 15 characters kept.
        const stamp = new Date().toISOString().replace(/[-:]/g, "").replace("T", "-").slice(0, 15);
        let to = from + ".damaged-" + stamp;
        // The stamp is only as fine as a second, so a second move within it gets "-1", the next
        // "-2".
        for (let n = 1; localStorage.getItem(to) !== null; ++n) to = from + ".damaged-" + stamp + "-" + n;
        // The copy is stored before the original is removed: if the browser refuses it, the old
        // value is still under its own key.
        localStorage.setItem(to, localStorage.getItem(from) || "");
        localStorage.removeItem(from);
        const size = lengthBytesUTF8(to) + 1;
        const copy = _malloc(size);
        stringToUTF8(to, copy, size);
        return copy;
    } catch (e) {
        return 0;
    }
});
// clang-format on

namespace web {

namespace {

using Text = std::unique_ptr<char, decltype(&std::free)>;
constexpr const char* kRefused =
    "the browser refused to store it (its storage may be full, or off for this page)";

}  // namespace

bool LocalStorageValue::Check(const std::string& sample, std::string& why) {
    if (bp_storage_check(key_.c_str(), sample.data(), static_cast<int>(sample.size()))) {
        return true;
    }
    why = kRefused;
    return false;
}

eng::DurableStorage::ReadResult LocalStorageValue::Read() {
    int state = 0;
    Text value(bp_storage_get(key_.c_str(), &state), &std::free);
    // The state is tested before the pointer, because a refused read returns null just as a
    // missing key does.
    if (state == 2) return {Status::Damaged, {}, "cannot be read: the browser refused it"};
    if (!value) return {Status::Missing, {}, {}};
    std::string text = value.get();
    // The limit counts UTF-8 bytes, and a text of exactly kMaxBytes still passes.
    if (text.size() > kMaxBytes) return {Status::Damaged, {}, "is larger than 4 MiB"};
    return {Status::Read, std::move(text), {}};
}

bool LocalStorageValue::Write(const std::string& contents, std::string& why) {
    if (bp_storage_set(key_.c_str(), contents.data(), static_cast<int>(contents.size()))) {
        return true;
    }
    why = kRefused;
    return false;
}

std::optional<std::string> LocalStorageValue::MoveAside(std::string& why) {
    Text moved(bp_storage_move_aside(key_.c_str()), &std::free);
    if (!moved) {
        why = kRefused;
        return std::nullopt;
    }
    return "localStorage[" + std::string(moved.get()) + "]";
}

}  // namespace web
