// The reader of activity files: whatever the zip holds, it is refused with a reason or read
// within what its manifest announces, and no name it accepts could leave the folder.
#include "FuzzCheck.h"
#include "platform/Sha256.h"
#include "transfer/ActivityTransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    // Input that is no zip goes to the reader of activity.json directly: past the digests, which a
    // mutated zip rarely keeps, so the rows' checks are reached too.
    if (!bytes.startsWith("PK")) {
        transfer::ActivityData d;
        QString error;
        FUZZ_CHECK(transfer::parseActivityJson(bytes, d, &error) || !error.isEmpty());
        for (const transfer::ActivityData::Run &r : d.runs)
            FUZZ_CHECK(!r.deleted || (r.winners.empty() && !r.current && !r.audit.empty()));
        return 0;
    }
    transfer::Limits limits;
    limits.memberBytes = limits.jsonBytes = 1 << 20;
    limits.totalBytes = 4 << 20;
    limits.manifestBytes = 1 << 16;
    limits.members = 64;
    transfer::ArchiveReader reader(limits);
    QString error;
    if (!reader.openBytes(bytes, &error) || !reader.check(&error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    for (const transfer::ManifestEntry &e : reader.entries()) {
        FUZZ_CHECK(transfer::safeMemberName(e.name) && !e.name.contains(QLatin1String("..")));
        qint64 got = 0;
        platform::Sha256 sha;
        const bool ok = reader.read(e.name, [&](QByteArrayView b) { got += b.size(); sha.add(b); return true; }, &error);
        FUZZ_CHECK(got <= e.size);
        FUZZ_CHECK(!ok || (got == e.size && QString::fromLatin1(sha.result().toHex()) == e.sha256));
        FUZZ_CHECK(ok || !error.isEmpty());
    }
    QByteArray json;
    if (reader.readAll(transfer::kActivityName, json, &error)) {
        transfer::ActivityData d;
        if (transfer::parseActivityJson(json, d, &error, &reader)) {
            for (auto it = d.files.constBegin(); it != d.files.constEnd(); ++it)
                FUZZ_CHECK(reader.entry(it.value().toString()) != nullptr);
        }
    }
    return 0;
}
