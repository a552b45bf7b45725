// The server's frame parser: bytes a client flushed are cut into frames,
// checked against the rate limiter and queued. Whatever the bytes, it takes
// whole frames only, never more than it was given, and every queued message
// holds the payload of the frame it came from.
#include "FuzzCheck.h"

#include <cstdio>
#include <cstring>

#include "link/LinkFrame.h"
#include "server/link/ServerLink.h"

namespace {

ServerLink& link()
{
    static ServerLink* shared = [] {
        auto* made = new ServerLink();
        made->initQueues(0);
        // Every id passes except 9 (no slot) and 8 (limit 0).
        for (int id = 0; id < PkLimit::kMessageIds; ++id)
            made->pkLimit().setSlot(id, id == 8 ? 2 : 1);
        made->pkLimit().setSlot(9, 0);
        made->pkLimit().setLimit(0, 0, 100);
        made->pkLimit().setLimit(8, 0, 0);
        made->serveRun(std::fopen("/dev/null", "w"), nullptr, 0);
        made->attach();
        return made;
    }();
    return *shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    ServerLink& server = link();
    // The ring would fill up and wait for the logic loop: feed it in parts
    // the ring can hold, as the loop drains it in between.
    size_t taken = 0;
    while (taken < size) {
        const int chunk = static_cast<int>(std::min<size_t>(size - taken, 400 * LinkFrame::kMinLength));
        const int n = server.pushRecvData(data + taken, chunk);
        FUZZ_CHECK(n >= 0 && n <= chunk);
        // Each queued message is the payload of a whole frame.
        size_t at = taken;
        while (const RecvMsg* message = server.peekNext()) {
            FUZZ_CHECK(message->length >= 0 && message->length <= RecvMsg::kCapacity);
            FUZZ_CHECK(message->readPos == 0 && message->fd == 0);
            if (message->msgId != RecvMsg::kCloseNotice || message->length != 1) {
                // Find the frame it came from: frames are taken in order.
                for (;;) {
                    FUZZ_CHECK(at + LinkFrame::kHeaderSize <= taken + static_cast<size_t>(n));
                    LinkFrame header;
                    FUZZ_CHECK(LinkFrame::scan(data + at, size - at, header) == LinkFrame::Scan::COMPLETE);
                    const size_t frameAt = at;
                    at += header.length;
                    if (static_cast<int16_t>(header.messageId) == message->msgId &&
                        header.length - LinkFrame::kHeaderSize == static_cast<size_t>(message->length) &&
                        std::memcmp(data + frameAt + LinkFrame::kHeaderSize, message->data,
                                    static_cast<size_t>(message->length)) == 0)
                        break;
                }
            }
            server.popNext();
        }
        if (n == 0)
            break;
        taken += static_cast<size_t>(n);
    }
    return 0;
}
