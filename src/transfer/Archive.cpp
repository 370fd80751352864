/*
 * Packs an activity into a zip that carries a manifest listing each member's size and SHA-256, and
 * unpacks such a zip only after checking it. ArchiveWriter is used as open, then any number of
 * addBytes or addFile, then finish, which appends the manifest and writes the zip; abandon or the
 * destructor drops an unfinished zip. ArchiveReader is used as openFile or openBytes, then check,
 * which vets every member name, size and encryption flag and matches the manifest against the real
 * members. Only after a successful check do read, readAll and extract release bytes, each one
 * counted and hashed against the manifest.
 */
#include "transfer/Archive.h"

#include "platform/Sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <map>
#include <set>

#include <zip.h>

namespace transfer
{

namespace
{

QString quoted(const QString &s)
{
    return QStringLiteral("“") + s + QStringLiteral("”");
}

QString sizeText(qint64 bytes)
{
    // Whole mebibytes from 1 MiB up, cut down by the shift: 1,572,864 bytes shows as "1 MB", while
    // 1,048,575 bytes is shown in bytes.
    return bytes >= (qint64(1) << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20) : QStringLiteral("%1 字节").arg(bytes);
}

const QString kDamaged = QStringLiteral("文件已损坏或不是完整的活动文件");

// Always returns false, so callers can write `return fail(...)` or `ok || fail(...)`; the text is
// stored only when the caller passed a place for it.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Only lowercase hex passes, the form toHex produces; a manifest with an uppercase digest is
// refused.
bool isHex64(const QString &s)
{
    if (s.size() != 64)
        return false;
    for (QChar c : s) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

namespace
{

// A member name that would land outside the folder it is unpacked into, or that no folder can
// hold: the attack, as opposed to a name that only is not ours.
bool escapingName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':'))
        return true;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    // Empty parts are allowed here, unlike in safeMemberName, so "files//a" does not count as
    // escaping but is still refused as foreign content.
    for (const QString &part : name.split(u'/')) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return true;
    }
    return false;
}

} // namespace

// Accepts at most 400 characters. The last test admits only the two fixed names and paths below
// files/; "files/" alone fails because splitting it leaves an empty part.
bool safeMemberName(const QString &name)
{
    if (name.isEmpty() || name.size() > 400 || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':'))
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    for (const QString &part : name.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return name == QLatin1String(kManifestName) || name == QLatin1String(kActivityName) ||
           name.startsWith(QLatin1String("files/"));
}

// ---- writing ------------------------------------------------------------------------------------

ArchiveWriter::~ArchiveWriter()
{
    // An unfinished zip is discarded, so no partial file appears; after finish m_zip is already
    // null and nothing happens.
    abandon();
}

void ArchiveWriter::abandon()
{
    // zip_discard drops every pending change without writing, so the target path keeps whatever it
    // held before.
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    m_entries.clear();
    // Cleared only after the zip handle is gone, because the buffer sources point into these
    // arrays until the zip is written.
    m_buffers.clear();
}

bool ArchiveWriter::open(const QString &path, QString *error)
{
    // Opening again discards any earlier unfinished archive.
    abandon();
    int err = 0;
    // libzip writes to a temporary file beside it and renames it at the close.
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!m_zip)
        return fail(error, QStringLiteral("无法创建文件 %1").arg(path));
    return true;
}

bool ArchiveWriter::add(const QString &member, const QString &sha, qint64 size, zip_source_t *src, QString *error)
{
    if (!src)
        return fail(error, QStringLiteral("无法写入 %1").arg(member));
    // On success libzip owns src. On failure it does not, so src is freed here. Entries are
    // recorded in the order they are added, and the manifest lists them in that order.
    const zip_int64_t index = zip_file_add(m_zip, member.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        return fail(error, QStringLiteral("无法写入 %1：%2").arg(member, QString::fromUtf8(zip_strerror(m_zip))));
    }
    m_entries.push_back({member, size, sha});
    return true;
}

bool ArchiveWriter::addBytes(const QString &member, const QByteArray &bytes, QString *error)
{
    if (!m_zip)
        return fail(error, kDamaged);
    // The source made from this copy only points at its data (freep 0) and is read at zip_close,
    // so the copy stays in m_buffers until then.
    m_buffers.push_back(bytes);
    const QByteArray &kept = m_buffers.back();
    return add(member, platform::sha256Hex(kept), kept.size(),
               zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0), error);
}

bool ArchiveWriter::addFile(const QString &member, const QString &sourcePath, QString *error)
{
    if (!m_zip)
        return fail(error, kDamaged);
    QFile f(sourcePath);
    platform::Sha256 sha;
    if (!f.open(QIODevice::ReadOnly) || !sha.add(f))
        return fail(error, QStringLiteral("无法读取文件 %1").arg(sourcePath));
    // The size taken after hashing is also the length zip_source_file reads from offset 0, so the
    // manifest's size and the stored bytes describe the same range.
    const qint64 size = f.size();
    f.close();
    // The whole file as it was hashed: a file that changes before the zip is written fails its
    // digest at the import, never passes as something else.
    return add(member, QString::fromLatin1(sha.result().toHex()), size,
               zip_source_file(m_zip, QFile::encodeName(sourcePath).constData(), 0, size), error);
}

bool ArchiveWriter::finish(const QString &programVersion, const QString &time, QString *error)
{
    if (!m_zip)
        return fail(error, kDamaged);
    QJsonArray files;
    for (const ManifestEntry &e : m_entries)
        files.append(QJsonObject{{"name", e.name}, {"size", double(e.size)}, {"sha256", e.sha256}});
    const QJsonObject manifest{{"format", QLatin1String(kFormat)},
                               {"version", kFormatVersion},
                               {"program", programVersion},
                               {"time", time},
                               {"files", files}};
    m_buffers.push_back(QJsonDocument(manifest).toJson(QJsonDocument::Indented));
    const QByteArray &kept = m_buffers.back();
    zip_source_t *src = zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!src || zip_file_add(m_zip, kManifestName, src, ZIP_FL_ENC_UTF_8) < 0) {
        if (src)
            zip_source_free(src);
        return fail(error, QStringLiteral("无法写入清单"));
    }
    // zip_close does all the writing; its error text is read before abandon discards the handle.
    if (zip_close(m_zip) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(m_zip));
        abandon();
        return fail(error, QStringLiteral("无法写入导出文件：") + why);
    }
    // A successful zip_close frees the handle itself, so it is only nulled here and not discarded.
    m_zip = nullptr;
    m_entries.clear();
    m_buffers.clear();
    return true;
}

// ---- reading ------------------------------------------------------------------------------------

ArchiveReader::~ArchiveReader()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool ArchiveReader::opened(zip_t *z, int err, QString *error)
{
    // m_zip is set even when null, so later calls see no archive. Not-a-zip, inconsistency and CRC
    // errors get the "not a complete zip" text; any other error gets the generic damaged text.
    m_zip = z;
    if (!z) {
        if (err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS || err == ZIP_ER_CRC)
            return fail(error, QStringLiteral("这不是一个活动文件，或文件已损坏（不是完整的 zip 文件）"));
        return fail(error, QStringLiteral("无法打开文件：") + kDamaged);
    }
    return true;
}

bool ArchiveReader::openFile(const QString &path, QString *error)
{
    if (!QFileInfo(path).isFile())
        return fail(error, QStringLiteral("找不到文件 %1").arg(path));
    int err = 0;
    // ZIP_CHECKCONS has libzip check the archive's directory for consistency while opening.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    return opened(z, err, error);
}

bool ArchiveReader::openBytes(const QByteArray &bytes, QString *error)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // The buffer is not copied, hence the rule that the bytes outlive the reader. A successful
    // zip_open_from_source takes over src; otherwise it is freed just below.
    zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    zip_t *z = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
    const int err = zip_error_code_zip(&ze);
    if (!z && src)
        zip_source_free(src);
    zip_error_fini(&ze);
    return opened(z, err, error);
}

const ManifestEntry *ArchiveReader::entry(const QString &name) const
{
    for (const ManifestEntry &e : m_entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

bool ArchiveReader::check(QString *error)
{
    // The state is reset first, so a failed check leaves no earlier result usable: read refuses
    // every name until m_checked is true again.
    m_checked = false;
    m_entries.clear();
    m_index.clear();
    if (!m_zip)
        return fail(error, kDamaged);
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0 || count > m_limits.members)
        return fail(error, QStringLiteral("文件中的成员太多（%1 个）：不是本程序导出的活动文件").arg(count));

    // A zip that is no activity file at all (a spreadsheet renamed, any other archive) is told so
    // before its member names are judged: they are fine for what it is.
    bool hasManifest = false;
    bool office = false;
    bool sheet = false;
    // The first pass looks only at names. "[Content_Types].xml" marks an Office package and
    // "xl/workbook.xml" a spreadsheet, but a present manifest overrides both.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(m_zip, zip_uint64_t(i), 0);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        hasManifest = hasManifest || name == QLatin1String(kManifestName);
        office = office || name == QLatin1String("[Content_Types].xml");
        sheet = sheet || name == QLatin1String("xl/workbook.xml");
    }
    if (!hasManifest && sheet)
        return fail(error, QStringLiteral("这是一个Excel表格（.xlsx），不是本程序导出的活动文件。\r"
                                          "表格中的名单请在“抽奖号码选择”的“从表格导入”页导入。"));
    if (!hasManifest && office)
        return fail(error, QStringLiteral("这是一个Office文档，不是本程序导出的活动文件"));
    if (!hasManifest)
        return fail(error, QStringLiteral("文件中没有清单（manifest.json）：不是本程序导出的活动文件"));

    // Every member: a safe name, once, not encrypted, within the limits.
    std::map<QString, qint64> sizes;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            return fail(error, kDamaged);
        const QString name = QString::fromUtf8(st.name);
        // A folder entry such as "files/pics/" with no bytes is tested as "files/pics/x" and
        // skipped; it never enters m_index or sizes.
        if (name.endsWith(u'/') && st.size == 0 && safeMemberName(name.chopped(1) + QStringLiteral("/x")))
            continue; // a folder entry, as zip tools add them
        // A name that fails safeMemberName gets the path-safety message only when it could escape
        // ("../a", "/etc"); otherwise ("other.txt", "files//a") it gets the foreign-content
        // message.
        if (!safeMemberName(name) && escapingName(name))
            return fail(error, QStringLiteral("文件中的路径 %1 不安全（指向活动文件夹之外，或是绝对路径）：拒绝导入").arg(quoted(name)));
        if (!safeMemberName(name))
            return fail(error,
                        QStringLiteral("文件中的 %1 不是本程序导出的活动文件会有的内容：拒绝导入").arg(quoted(name)));
        // Checked only when libzip reports an encryption method for the member.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return fail(error, QStringLiteral("文件中的 %1 已加密：不是本程序导出的活动文件").arg(quoted(name)));
        // With the default Limits: 1 MiB for the manifest, 256 MiB for activity.json, and 1 GiB
        // plus 1 MiB for any other member.
        const qint64 limit = name == QLatin1String(kManifestName) ? m_limits.manifestBytes
                             : name == QLatin1String(kActivityName) ? m_limits.jsonBytes
                                                                     : m_limits.memberBytes;
        if (st.size > zip_uint64_t(limit))
            return fail(error, QStringLiteral("文件中的 %1 有 %2，超过了 %3 的上限：拒绝导入")
                                   .arg(quoted(name), sizeText(qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 62))),
                                        sizeText(limit)));
        // A zip can hold two entries with one name; the second one is refused here.
        if (!sizes.emplace(name, qint64(st.size)).second)
            return fail(error, QStringLiteral("文件中的 %1 出现了不止一次：拒绝导入").arg(quoted(name)));
        m_index[name] = quint64(i);
    }

    // The manifest: what the export wrote, each member with its size and digest.
    if (!sizes.count(kManifestName))
        return fail(error, QStringLiteral("文件中没有清单（manifest.json）：不是本程序导出的活动文件"));
    QByteArray json;
    {
        zip_file_t *f = zip_fopen_index(m_zip, m_index[kManifestName], 0);
        const qint64 want = sizes[kManifestName];
        json.resize(want);
        // Reads exactly the stat size, then tries one more byte: a member that inflates past its
        // announced size sets `more` and is refused. An empty manifest reads nothing and then
        // fails the JSON check.
        const zip_int64_t got = f && want > 0 ? zip_fread(f, json.data(), zip_uint64_t(want)) : 0;
        char extra = 0;
        const bool more = f && zip_fread(f, &extra, 1) > 0;
        if (f)
            zip_fclose(f);
        if (!f || got != want || more)
            return fail(error, QStringLiteral("清单（manifest.json）无法读取：") + kDamaged);
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    const QJsonObject m = doc.object();
    if (pe.error != QJsonParseError::NoError || !doc.isObject() || m.value("format").toString() != QLatin1String(kFormat))
        return fail(error, QStringLiteral("清单（manifest.json）不是本程序的活动清单：不是本程序导出的活动文件"));
    // The version must be a JSON number equal to kFormatVersion, so a string "1" is refused.
    if (!m.value("version").isDouble() || m.value("version").toDouble() != kFormatVersion)
        return fail(error, QStringLiteral("活动文件的格式版本（%1）不是本程序能读的版本（%2）：请用相同版本的程序导出")
                               .arg(m.value("version").toVariant().toString())
                               .arg(kFormatVersion));
    if (!m.value("files").isArray() || !m.value("program").isString() || !m.value("time").isString())
        return fail(error, QStringLiteral("清单（manifest.json）不完整：") + kDamaged);
    m_program = m.value("program").toString();
    m_time = m.value("time").toString();
    std::set<QString> listed;
    qint64 total = 0;
    for (const QJsonValue &v : m.value("files").toArray()) {
        const QJsonObject o = v.toObject();
        ManifestEntry e;
        e.name = o.value("name").toString();
        // A missing or non-numeric size becomes -1 and is refused. The size must also be whole and
        // within totalBytes: 1.5 fails because qint64(1.5) is 1.
        const double size = o.value("size").toDouble(-1);
        e.sha256 = o.value("sha256").toString();
        if (!v.isObject() || !o.value("name").isString() || !safeMemberName(e.name) || e.name == QLatin1String(kManifestName) ||
            !(size >= 0 && size <= double(m_limits.totalBytes) && size == double(qint64(size))) || !isHex64(e.sha256))
            return fail(error, QStringLiteral("清单（manifest.json）中有一项不对：%1").arg(quoted(e.name)));
        e.size = qint64(size);
        if (!listed.insert(e.name).second)
            return fail(error, QStringLiteral("清单中的 %1 出现了不止一次").arg(quoted(e.name)));
        const auto it = sizes.find(e.name);
        if (it == sizes.end())
            return fail(error, QStringLiteral("清单中的 %1 不在文件中：文件不完整").arg(quoted(e.name)));
        if (it->second != e.size)
            return fail(error, QStringLiteral("文件中的 %1 有 %2，清单却说 %3：文件被改动或损坏")
                                   .arg(quoted(e.name), sizeText(it->second), sizeText(e.size)));
        // Each listed size already equals the member's stat size, so this running total bounds the
        // bytes that can ever be read.
        total += e.size;
        if (total > m_limits.totalBytes)
            return fail(error, QStringLiteral("文件中的内容共超过 %1：拒绝导入").arg(sizeText(m_limits.totalBytes)));
        m_entries.push_back(e);
    }
    // Together with the loop above, this makes the listed names and the real members the same set,
    // apart from the manifest.
    for (const auto &[name, size] : sizes) {
        if (name != QLatin1String(kManifestName) && !listed.count(name))
            return fail(error, QStringLiteral("文件中的 %1 不在清单中：文件被改动过").arg(quoted(name)));
    }
    if (!listed.count(kActivityName))
        return fail(error, QStringLiteral("文件中没有活动数据（activity.json）：不是完整的活动文件"));
    m_checked = true;
    return true;
}

bool ArchiveReader::read(const QString &name, const std::function<bool(QByteArrayView)> &sink, QString *error)
{
    // Before a successful check, or for a name the manifest does not list, the member is reported
    // as missing.
    const ManifestEntry *e = m_checked ? entry(name) : nullptr;
    if (!e)
        return fail(error, QStringLiteral("文件中没有 %1").arg(quoted(name)));
    const auto index = m_index.find(name);
    zip_file_t *f = index != m_index.end() ? zip_fopen_index(m_zip, index->second, 0) : nullptr;
    if (!f)
        return fail(error, QStringLiteral("文件中的 %1 无法读取：").arg(quoted(name)) + kDamaged);
    platform::Sha256 sha;
    QByteArray buf(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    bool ok = true;
    QString why;
    for (;;) {
        // Never more than announced plus one byte: a member that inflates beyond its size stops here.
        const qint64 room = std::min<qint64>(buf.size(), e->size - total + 1);
        const zip_int64_t got = zip_fread(f, buf.data(), zip_uint64_t(room));
        if (got < 0) {
            ok = false;
            why = QStringLiteral("文件中的 %1 已损坏（%2）").arg(quoted(name), QString::fromUtf8(zip_file_strerror(f)));
            break;
        }
        if (got == 0)
            break;
        total += got;
        // The surplus bytes are neither hashed nor passed to the sink.
        if (total > e->size) {
            ok = false;
            why = QStringLiteral("文件中的 %1 比声明的大小（%2）还大：拒绝导入").arg(quoted(name), sizeText(e->size));
            break;
        }
        sha.add(QByteArrayView(buf.constData(), got));
        if (!sink(QByteArrayView(buf.constData(), got))) {
            ok = false;
            why = QStringLiteral("无法写入 %1").arg(quoted(name));
            break;
        }
    }
    zip_fclose(f);
    // A member that ends early is reported as truncated, before the digest is compared.
    if (ok && total != e->size) {
        ok = false;
        why = QStringLiteral("文件中的 %1 不完整（%2，应有 %3）：文件被截断或损坏").arg(quoted(name), sizeText(total), sizeText(e->size));
    }
    // The digest can only be compared after every byte has gone to the sink, so a sink must be
    // able to discard what it was given; extract does this through cancelWriting.
    if (ok && QString::fromLatin1(sha.result().toHex()) != e->sha256) {
        ok = false;
        why = QStringLiteral("文件中的 %1 与清单中的 SHA-256 不符：文件被改动或损坏").arg(quoted(name));
    }
    return ok || fail(error, why);
}

bool ArchiveReader::readAll(const QString &name, QByteArray &out, QString *error)
{
    out.clear();
    const ManifestEntry *e = m_checked ? entry(name) : nullptr;
    // readAll holds the whole member in memory, so it is capped at jsonBytes. An unknown name
    // falls through to read, which reports it as missing.
    if (e && e->size > m_limits.jsonBytes)
        return fail(error, QStringLiteral("文件中的 %1 太大").arg(quoted(name)));
    if (e)
        out.reserve(e->size);
    return read(name, [&](QByteArrayView b) { out.append(b); return true; }, error);
}

bool ArchiveReader::extract(const QString &name, const QString &path, QString *error)
{
    // QSaveFile writes to a temporary file and replaces `path` only at commit; cancelWriting
    // leaves any existing file there untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("无法写入 %1").arg(path));
    if (!read(name, [&](QByteArrayView b) { return f.write(b.data(), b.size()) == b.size(); }, error)) {
        f.cancelWriting();
        return false;
    }
    return f.commit() || fail(error, QStringLiteral("无法写入 %1").arg(path));
}

} // namespace transfer
