// Writes a file so that nobody ever finds half of it: the bytes go into a new file beside the
// target, which takes the target's name only after everything was written and flushed to disk.
// Any failure, or a writer dropped before Commit, removes the new file and leaves whatever was
// at the target untouched. Error() then says what failed, for the message the user sees.
//
// The new file is created with O_EXCL in the target's own folder (a rename cannot cross file
// systems), so a name planted there in advance is never followed or overwritten.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class SafeFileWriter final {
public:
    explicit SafeFileWriter(std::string targetPath);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the new file. False (with Error()) when the folder cannot take it.
    bool Open();
    // Appends bytes; false from the first failed write on, so a caller may check only Commit.
    bool Write(std::string_view bytes);
    // Flushes, syncs and closes the new file and renames it over the target.
    bool Commit();
    // Removes the new file; the target stays as it was.
    void Discard();

    bool IsOpen() const { return m_file != nullptr || m_reserved; }
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    const std::string& TargetPath() const { return m_target; }
    // The new file, for writers that insist on writing by name (the workbook library): call
    // ReserveForName() instead of Open(), let them write there, then Commit().
    const std::string& TempPath() const { return m_temp; }
    bool ReserveForName();

private:
    bool Create();
    void Fail(const char* what, int error);

    std::string m_target;
    std::string m_temp;
    std::FILE* m_file = nullptr;
    bool m_reserved = false;
    std::string m_error;
};
