// The check of an audit export: whatever the file holds, it answers (passed, failed, unreadable,
// reserved) and never crashes. The input is the export, a zero byte, and the entrant list.
#include "FuzzCheck.h"
#include "audit/Verify.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QByteArray all = fuzzBytes(data, size);
    const qsizetype cut = all.indexOf('\0');
    const QByteArray exportBytes = cut < 0 ? all : all.left(cut);
    audit::ListInput list;
    list.name = QStringLiteral("list");
    list.readable = true;
    list.bytes = cut < 0 ? QByteArray("a\nb\nc\n") : all.mid(cut + 1);
    const audit::VerifyResult r = audit::verifyExport(exportBytes, {list}, {list});
    FUZZ_CHECK(!r.lines.isEmpty());
    return 0;
}
