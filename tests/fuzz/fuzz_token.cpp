// The accounts service's token reply, read as a whole or refused.
#include "Refusal.h"
#include "websearch/Records.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const Reading<Token> reading = readToken(body);
    // A refusal names a field and what is wrong with it, never a value from the reply.
    if (const auto *problem = std::get_if<Problem>(&reading);
        problem && !namesOnlyFields(problem->description))
        std::abort();
    return 0;
}
