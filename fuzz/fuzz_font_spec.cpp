// The font spec parser on any text, and the round trip: a spec that parses, written back and
// parsed again, gives the same font.
#include "FuzzCheck.h"
#include "store/FontSpec.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QString spec = QString::fromUtf8(fuzzBytes(data, size));
    store::SharedFont shared;
    const store::FontData first = shared.fontFromSpec(spec);
    FUZZ_CHECK(first.size > 0 && first.size <= store::kMaxFontPoints);
    store::FontData written = first;
    written.charset = quint8(first.charset); // a font spec holds the character set as one byte
    const store::FontData back = shared.fontFromSpec(store::specFromFont(written));
    FUZZ_CHECK(back == written);
    return 0;
}
