/*
 * Gives the process-wide master and utility interfaces of the client library and turns a failed
 * status into db::Error, with the formatted message and the isc_arg_gds codes of the status
 * vector. Status is a throwing wrapper that owns its own status object and disposes of it at its
 * end.
 */
#include "platform/db/fbapi.h"

#include "platform/text/cp1251.h"

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>

#include <atomic>
#endif

namespace db::fb {

void keepEngineLoaded()
{
#if defined(__SANITIZE_THREAD__)
    // Only under the thread sanitizer: RTLD_NOLOAD pins an engine that is already loaded without
    // loading one, and RTLD_NODELETE keeps it to the process's end; the flag stops further tries
    // once one has been pinned.
    static std::atomic<bool> kept{false};
    if (kept.load(std::memory_order_relaxed)) return;
    for (const char *engine : {"libEngine12.so", "libEngine13.so"})
        if (dlopen(engine, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) kept.store(true, std::memory_order_relaxed);
#endif
}

Firebird::IMaster *master()
{
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util()
{
    static Firebird::IUtil *u = master()->getUtilInterface();
    return u;
}

Error toError(const Firebird::IStatus *status)
{
    char buf[4096];
    // The length used below is clamped to the buffer's size.
    unsigned n = util()->formatStatus(buf, sizeof buf, const_cast<Firebird::IStatus *>(status));
    // The server's texts come in the connection's character set.
    QString message = cp1251::toUnicode(buf, qsizetype(qMin<unsigned>(n, sizeof buf))).trimmed();
    QList<long> codes;
    const intptr_t *v = const_cast<Firebird::IStatus *>(status)->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t tag = v[0];
        if (tag == isc_arg_gds) codes << long(v[1]);
        // Every argument of the vector is a tag and one value, except the
        // counted-string form, which carries a length and a pointer.
        v += (tag == isc_arg_cstring) ? 3 : 2;
    }
    if (message.isEmpty()) message = QStringLiteral("Database error");
    return Error(message, codes);
}

Error cancelledError()
{
    Firebird::IStatus *status = master()->getStatus();
    const intptr_t cancelled[] = {isc_arg_gds, isc_cancelled, isc_arg_end};
    // A status holding only the cancel code, so the error carries the library's own text for it.
    status->setErrors(cancelled);
    Error e = toError(status);
    status->dispose();
    return e;
}

Status::Status() : Firebird::ThrowStatusWrapper(master()->getStatus()) {}

Status::~Status() { dispose(); }

}  // namespace db::fb
