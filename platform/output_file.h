// Every file the program and the library write goes through OutputFile, which never deletes or
// damages what is at the path. What happens depends on what the path names:
//
//   path names                       the output
//   "-"                              is written to standard output
//   this process's standard output   is written there (also through /dev/stdout or /proc/self/fd)
//     or standard error
//   a regular file, or nothing       goes into a new file in the same folder, which is synced and
//                                    renamed over the path only when it is whole; it takes the
//                                    old file's permissions (and owner, where the process may)
//   a symbolic link                  goes to the file it points to, by these same rules
//   a FIFO or a character device     is written into it (no truncation, never unlinked)
//   a directory, a block device,     is refused: "cannot write PATH: REASON", nothing touched
//     a socket, a missing folder,
//     a folder without write right
//
// A write that fails (disk full, no right, a closed pipe) leaves an earlier file as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvek::platform {

class OutputFile {
  public:
    // Opens the output for path; empty when it is refused, with *error saying
    // "cannot write PATH: REASON".
    static std::optional<OutputFile> Open(const std::string& path, std::string* error);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An output that was not committed is dropped: a new file is removed, the path keeps what
    // it held.
    ~OutputFile();

    // Appends bytes; false once a write has failed (later writes do nothing).
    bool Write(std::string_view bytes);
    // Ends the output: a new file is synced and put in place of the path. False when any step
    // failed; the path then holds what it held before.
    bool Commit();
    // "cannot write PATH: REASON" after a failure, else empty.
    const std::string& error() const { return error_; }

  private:
    OutputFile() = default;
    void Fail(int errnum);
    void Fail(const std::string& reason);
    void Drop();

    std::string path_;     // as given, for messages
    std::string target_;   // the file a new file replaces (a symbolic link followed)
    std::string newFile_;  // the new file in the target's folder; empty when writing in place
    int fd_ = -1;
    bool ownFd_ = false;  // false for standard output and standard error
    bool committed_ = false;
    std::string error_;
};

// Writes the whole of bytes to path by the rules above; empty on success, else
// "cannot write PATH: REASON".
std::string WriteOutput(const std::string& path, std::string_view bytes);

}  // namespace torvek::platform
