// The first chunk a browser (or anything else on this machine) sends to the loopback listener.
#include "websearch/Callback.h"

#include <QUrl>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray chunk = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QString state = QStringLiteral("b6f1c2a0e4d94f0c8a7e5d3b2c1f0e9d");
    const Callback callback = Callback::read(chunk, state);
    // A chunk that is no request for the callback carries no code.
    if (callback.kind == Callback::Unusable && (callback.hasCode || !callback.code.isEmpty()))
        std::abort();
    // Accepted only when the request really carries this sign-in's state, escapes decoded.
    if (callback.kind == Callback::Valid
        && !QUrl::fromPercentEncoding(chunk).contains(QStringLiteral("state=") + state))
        std::abort();
    return 0;
}
