// The descriptor and the host call; portable so that the native tests can stand in for the host.
#include "host/Host.h"

PluginDescriptor gDescriptor{};

intptr_t CallHost(HostOp op, intptr_t buffer, intptr_t p1, intptr_t p2) {
    const HostServiceFn service = gDescriptor.hostService;
    if (service == nullptr) {
        return 0;
    }
    return service(static_cast<intptr_t>(op), buffer, p1, p2);
}

intptr_t CallHostForPath(HostOp op, HostChar (&buffer)[kHostPathChars], intptr_t p2) {
    const intptr_t answer = CallHost(op, reinterpret_cast<intptr_t>(buffer), kHostPathBytes, p2);
    buffer[kHostPathChars - 1] = 0;
    return answer;
}
