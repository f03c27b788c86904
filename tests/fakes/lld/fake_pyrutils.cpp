// The fake help-extraction library: records the two texts it is given.
#include "tests/fakes/lld/fake_lld.h"

extern "C" J82_FAKE_API LONG ExtractHELP(const WCHAR* source, const WCHAR* destination)
{
    fake_lld::RecordHelpExtraction(source, destination);
    return 0;
}
