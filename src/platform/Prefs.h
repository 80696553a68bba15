#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/Completions.h"
#include "platform/PrefsText.h"

namespace eng {

class DurableStorage;

// The preferences store: text keys to integers, floats and texts, kept in prefs.json in the
// data directory as one JSON object whose members name their type (see PrefsText):
//   {"bestScore": {"int": 120}, "Score": {"text": "..."}, "maxGauge": {"float": 1500.0}}
// Durable: written atomically shortly after a change, at focus loss, on Save and at quit, so a
// killed process loses at most the last second and never leaves a damaged file. The file is
// written by a background thread (inline in a build without threads); game code only ever touches
// the in-memory map on the main thread. A write that fails leaves the store unsaved and is tried
// again after a growing delay; the game plays on from memory meanwhile.
//
// Whole frames: every snapshot written holds the values as they stood at the end of a frame (at
// Tick, which the engine calls as each frame ends, or between frames). The changes one frame
// makes to several keys (a move's score, board and tray) are written together or not at all.
// Flush in the middle of a frame hands the whole frame over as it ends, without the write
// delay; Save there writes the store as the frame found it at once, and the frame's own
// changes follow as it ends.
//
// Pacing: a change is written once it has settled for kWriteDelay on the caller's clock (the
// engine's time), and writes come at most once per kWriteDelay of wall time, so a run stepped
// faster than real time (a fixed step, headless) does not spend its time syncing the disk.
//
// Reading: a member of the file that cannot be read is set aside with a log line and the rest
// are kept; the file as it was is then kept beside it (DurableStorage::MoveAside) and the
// readable members written back at once.
class Prefs {
  public:
    using Value = PrefsValue;
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::milliseconds kWriteDelay{500};
    static constexpr std::chrono::milliseconds kFirstRetryDelay{1000};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{60000};

    Prefs();
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // Loads dir/prefs.json. A file that is not a JSON object at all (or cannot be read) is
    // moved aside and the store starts empty; one with members that cannot be read keeps the
    // others (see above). Returns false, after saying why in the log, when the store cannot be
    // written there; it then keeps its values in memory and goes on trying.
    bool Open(const std::filesystem::path& dir);
    bool Open(std::unique_ptr<DurableStorage> storage);  // the same, on any storage
    // The writer's outcomes come back through tickets of `completions` (the engine's, which
    // outlives the store), due the frame after the write was handed over, so a failure is said
    // and retried on a frame the program decides. Without, they are taken at the next Tick.
    void SetCompletions(Completions* completions) { completions_ = completions; }

    int GetInt(const std::string& key, int fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    // Reads of a key with a range: a stored value outside [min, max] (or a NaN) is logged and
    // the fallback answered.
    int GetInt(const std::string& key, int fallback, int min, int max) const;
    float GetFloat(const std::string& key, float fallback, float min, float max) const;
    void SetInt(const std::string& key, int value) { Set(key, value); }
    void SetFloat(const std::string& key, float value) { Set(key, value); }
    void SetString(const std::string& key, const std::string& value) { Set(key, value); }
    bool HasKey(const std::string& key) const { return values_.count(key) > 0; }
    bool HoldsText(const std::string& key) const;
    // A key's member as stored (`"Score": {"int": 297}`), "" when there is none: how a value
    // of an unexpected type can be kept aside and shown.
    std::string StoredForm(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Written and on disk before it returns; false when it could not be (see lastError).
    bool Save();
    void Flush();  // written soon, in the background, if anything changed
    // Called as every frame ends: writes once changes settle. `wall` is the wall clock (the
    // same as `now` when the caller's clock is real time).
    void Tick(Clock::time_point now) { Tick(now, now); }
    void Tick(Clock::time_point now, Clock::time_point wall);
    // Called as every frame begins: until the next Tick, a snapshot leaves out the changes
    // made since.
    void BeginFrame();
    bool unsaved() const { return savedChange_ != change_; }  // changes not yet on disk
    // Rises with every change of the values (loading included): a caller that stored a value
    // and finds the same count knows the store still holds it.
    std::uint64_t edits() const { return edits_; }
    const std::string& lastError() const { return lastError_; }  // why the last write failed

    // How far the writer has come: snapshots handed to it, and those it has finished.
    struct Progress {
        std::uint64_t posted = 0;
        std::uint64_t written = 0;
    };
    Progress progress();

    // The stored form, and back (exposed for tests). Parse leaves out, and names in
    // `dropped`, members that cannot be read; nothing when the text is not an object.
    std::string Serialize() const;
    static std::optional<std::map<std::string, Value>> Parse(
        const std::string& text, std::vector<std::string>* dropped = nullptr);

  private:
    struct Entry {
        Value value;
        // Its stored form, made when first written after a change (a value the HUD changes
        // every frame is formatted only as often as it is written).
        mutable std::string member;
        const std::string& Member(const std::string& key) const;
    };
    struct Snapshot {
        std::uint64_t change = 0;  // the change it holds
        std::string contents;
        Completions::Ticket ticket;  // its outcome's way back, when there are completions
        std::uint64_t handover = 0;
        // Taken from alive_ on the main thread: the writer never touches alive_ itself, which
        // the destructor resets while the writer may still be finishing.
        std::weak_ptr<Prefs*> owner;
    };
    struct WriteOutcome {
        std::uint64_t change = 0;
        bool ok = false;
        std::string why;
    };

    template <class T>
    const T* Find(const std::string& key) const;
    void Remember(const std::string& key);  // the value at the frame's start, before a change
    std::string SerializeFrameStart() const;
    static void LogOutOfRange(const std::string& key, const std::string& value,
                              const std::string& fallback);
    void Set(const std::string& key, Value value);
    void MarkChanged();
    bool Load();  // true when members were set aside: the readable ones are to be written
    void MoveAside(const std::string& why);
    bool WriteInFlight();
    void PostSnapshot();
    void WriterLoop();
    void TakeOutcomes(Clock::time_point now);  // on the main thread
    void NoteFailure(const std::string& why, Clock::time_point now);

    std::map<std::string, Entry> values_;
    // While a frame runs: the entries it changed as they were when it began (none: absent).
    bool inFrame_ = false;
    bool flushAtFrameEnd_ = false;  // Flush or Save asked for during the frame
    std::uint64_t frameStartChange_ = 0;
    std::map<std::string, std::optional<Entry>> frameStart_;
    std::optional<Clock::time_point> lastPostWall_;  // when a snapshot was last handed over
    std::unique_ptr<DurableStorage> storage_;
    std::uint64_t change_ = 0;        // counts changes to values_
    std::uint64_t edits_ = 0;         // the same, never reset
    std::uint64_t postedChange_ = 0;  // the change the last snapshot handed over held
    std::uint64_t savedChange_ = 0;   // the change the last successful write held
    Completions* completions_ = nullptr;
    std::uint64_t handedOver_ = 0;  // snapshots handed to the writer with a ticket
    std::uint64_t heardBack_ = 0;   // the last of them whose outcome came back
    Clock::time_point lastTick_{};
    bool ticked_ = false;
    std::shared_ptr<Prefs*> alive_ = std::make_shared<Prefs*>(this);  // outcomes' way in
    std::optional<Clock::time_point> changedSince_;  // when Tick first saw unposted changes
    Clock::time_point retryAt_{};
    std::chrono::milliseconds retryDelay_{0};
    std::string lastError_;
    std::string loggedError_;  // a failure is logged once, until a write succeeds

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::optional<Snapshot> pending_;
    std::uint64_t posted_ = 0;
    std::uint64_t done_ = 0;
    bool stop_ = false;
    std::vector<WriteOutcome> outcomes_;
    std::thread writer_;
};

}  // namespace eng
