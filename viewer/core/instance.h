// The program's version texts and its single-instance lock.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

namespace torvek::viewer {

inline constexpr const char* kProductName = "TORVEK";

// "Version 1.9.0191": major, minor and the revision padded with zeros to four digits.
std::string VersionText(int major, int minor, int revision);
// The text of this build.
std::string VersionText();
// The revision with zeros in front up to four characters ("7" -> "0007").
std::string ZeroFill(std::string revision);

// The single-instance test's message: "You have TORVEK 1.0 alredy running!".
std::string AlreadyRunningText();

// The arguments after the program name as one text, without the options the program's launcher
// handles itself ("--machine FILE").
std::string CommandLineText(const QStringList& arguments);

// A lock held for the whole run; a second process of the same user for the same machine fails to
// take it.
class InstanceLock {
  public:
    // directory: where the lock file lives; empty: the user's runtime directory. key: the
    // machine described (MachineKey); empty: this machine.
    static std::optional<InstanceLock> Acquire(const std::string& directory = {},
                                               const std::string& key = {});
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The machine a profile describes, as part of a lock's name: a hash of the profile's contents, so
// that two viewers of the same machine meet one lock and a saved machine runs beside this one.
// Empty for an empty path (this machine).
std::string MachineKey(const std::string& profilePath);

// The user's runtime directory ($XDG_RUNTIME_DIR, else the temporary directory).
std::string RuntimeDirectory();

}  // namespace torvek::viewer
