// The Web API's search reply, read as a whole or refused.
#include "Refusal.h"
#include "websearch/Records.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const Reading<SearchResponse> reading = readSearchResponse(body);
    if (const auto *problem = std::get_if<Problem>(&reading);
        problem && !namesOnlyFields(problem->description))
        std::abort();
    return 0;
}
