// The update reply parser on any body: the version it takes is one short line of that body.
#include "FuzzCheck.h"
#include "app/UpdateCheck.h"
#include "platform/Ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QByteArray body = fuzzBytes(data, size);
    const QString version = app::versionFromBody(body);
    if (!version.isEmpty()) {
        FUZZ_CHECK(version.size() <= 32);
        FUZZ_CHECK(!version.contains('\r') && !version.contains('\n'));
        FUZZ_CHECK(platform::fromAnsi(body).startsWith(version));
    }
    return 0;
}
