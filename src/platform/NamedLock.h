#pragma once
#include <QString>

#include <memory>

namespace platform {

// A named system-wide lock. Realised as an exclusive flock on a file named after the lock in the
// user's runtime folder: the kernel releases it when the process ends, also after a crash, so a
// crashed copy never blocks the next start.
class NamedLock {
public:
    explicit NamedLock(const QString &name);
    ~NamedLock();
    NamedLock(const NamedLock &) = delete;
    NamedLock &operator=(const NamedLock &) = delete;

    // Creates or opens the lock and takes it. Returns true when another process already holds it
    // (the lock "already existed"); then nothing is held.
    bool createAlreadyExisted();
    bool held() const { return m_fd >= 0; }
    void close();

    // The same kind of lock on a file of its own, wherever it lies: held on a file beside the
    // database, it keeps one copy per program folder whoever starts it.
    static std::unique_ptr<NamedLock> onFile(const QString &path);
    // The lock file beside win.mdb in the program folder.
    static QString programFolderLockPath();

    // The folder of the lock files: $CLWIN_LOCK_DIR, else $XDG_RUNTIME_DIR, else the temp folder.
    static QString lockFolder();
    static QString lockFilePath(const QString &name);

private:
    QString m_name;
    QString m_path; // the lock file; empty: the named lock's file in the lock folder
    int m_fd = -1;
};

inline constexpr const char *kInstanceMutexName = "{EA3CD519-F8F0-4E4E-9ADF-B7F7CF84E330}";
inline constexpr const char *kUpdaterMutexName = "{81C16E43-D8C9-4BAB-A556-2CD48495EDEE}";

} // namespace platform
