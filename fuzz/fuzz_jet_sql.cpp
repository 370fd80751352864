// The Jet statement translator on any text: it must end, and quickly (its patterns are regular
// expressions, which a crafted statement could drive into backtracking).
#include "FuzzCheck.h"
#include "store/JetSql.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QString jet = QString::fromUtf8(fuzzBytes(data, size));
    const QStringList sql = store::translateJet(jet);
    // A statement is never made out of nothing.
    if (jet.trimmed().isEmpty())
        FUZZ_CHECK(sql.join(QString()).trimmed().isEmpty());
    return 0;
}
