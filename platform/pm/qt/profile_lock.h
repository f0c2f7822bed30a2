// The profile's lock: a file "<profile>.lock" beside the profile, in the format the INI writer
// of earlier versions keeps there ("pid\nprogram\nhost\n", and an advisory lock on it while it
// is held), so that they and this one exclude each other. Held only for the moment of a store.
#pragma once

#include <chrono>
#include <string>

namespace pm::qt::profile {

// A lock is left over, and taken over, when its process is gone on this host (or its pid runs
// another program now), when it has
// said nothing readable for a moment, or when it is older than this: a store holds it for
// milliseconds, so a lock that old from another host (or a reused pid) is no one's.
constexpr std::chrono::seconds kStaleLockAge{30};
// How long a store waits for a live holder before it gives up.
constexpr std::chrono::milliseconds kLockWait{1000};

class ProfileLock {
  public:
    enum class Outcome {
        Taken,
        Held,    // a live process holds it: holder says which
        Blocked, // something that is not a lock is in its place: holder says what
        Failed,  // the lock cannot be made there (no folder, not writable, disk full)
    };
    explicit ProfileLock(std::string path);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    Outcome outcome() const { return outcome_; }
    // "process 1234 on host wren" for Held, what is in the way for Blocked.
    const std::string& holder() const { return holder_; }

  private:
    std::string path_;
    int fd_ = -1;
    Outcome outcome_ = Outcome::Failed;
    std::string holder_;
};

} // namespace pm::qt::profile
