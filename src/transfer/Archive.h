#pragma once
// The zip file that carries an activity: its members and a manifest (manifest.json) naming each
// member with its size and SHA-256. The reader trusts nothing in the file: it checks every name,
// size and digest before anything leaves the archive, and reads no member past its announced size.
// Errors are Chinese texts for the operator.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <map>
#include <vector>

struct zip;
typedef struct zip zip_t;
struct zip_source;

namespace transfer
{

inline constexpr char kManifestName[] = "manifest.json";
inline constexpr char kActivityName[] = "activity.json";
inline constexpr char kFormat[] = "clwin-activity";
inline constexpr int kFormatVersion = 1;

struct Limits {
    qint64 memberBytes = (qint64(1) << 30) + (qint64(1) << 20); // an entrant list may reach 1 GiB
    qint64 totalBytes = qint64(4) << 30;
    qint64 jsonBytes = qint64(256) << 20; // activity.json: settings, winners and records
    qint64 manifestBytes = qint64(1) << 20;
    int members = 10000;
};

struct ManifestEntry {
    QString name;
    qint64 size = 0;
    QString sha256; // lowercase hex
};

// A member name the archive may hold: relative, in forward slashes, no "." or ".." part, no
// drive, no control character; manifest.json, activity.json or below files/.
bool safeMemberName(const QString &name);

class ArchiveWriter
{
public:
    ~ArchiveWriter();
    // Creates (or replaces, once finished) the zip at `path`.
    bool open(const QString &path, QString *error);
    bool addBytes(const QString &member, const QByteArray &bytes, QString *error);
    bool addFile(const QString &member, const QString &sourcePath, QString *error);
    // Writes the manifest and the zip; the file appears whole or not at all.
    bool finish(const QString &programVersion, const QString &time, QString *error);
    void abandon();

private:
    bool add(const QString &member, const QString &sha, qint64 size, ::zip_source *src, QString *error);
    zip_t *m_zip = nullptr;
    std::vector<ManifestEntry> m_entries;
    std::vector<QByteArray> m_buffers; // kept until the zip is written
};

class ArchiveReader
{
public:
    explicit ArchiveReader(const Limits &limits = {}) : m_limits(limits) {}
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    bool openFile(const QString &path, QString *error);
    // The bytes must outlive the reader.
    bool openBytes(const QByteArray &bytes, QString *error);

    // Names, manifest, versions and sizes; nothing is extracted.
    bool check(QString *error);
    const std::vector<ManifestEntry> &entries() const { return m_entries; }
    const ManifestEntry *entry(const QString &name) const;
    QString programVersion() const { return m_program; }
    QString time() const { return m_time; }

    // A member's bytes, piece by piece, after check(): refused when it holds more or fewer bytes
    // than announced, or its digest differs. `sink` may refuse (false) to stop.
    bool read(const QString &name, const std::function<bool(QByteArrayView)> &sink, QString *error);
    bool readAll(const QString &name, QByteArray &out, QString *error);
    bool extract(const QString &name, const QString &path, QString *error);

private:
    bool opened(zip_t *z, int err, QString *error);
    Limits m_limits;
    zip_t *m_zip = nullptr;
    std::vector<ManifestEntry> m_entries;
    std::map<QString, quint64> m_index; // member name → its index in the zip
    QString m_program;
    QString m_time;
    bool m_checked = false;
};

} // namespace transfer
